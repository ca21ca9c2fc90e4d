/*
 * Test helpers write the settings, lock, accounts and bundle files that the code under test reads
 * back. WindowsFixture adds unread counts and an active label to the application from AppFixture.
 * It fills a share folder under the fake home and points the bundle share directory at it for the
 * fixture's lifetime.
 */
#pragma once
// An application over the fakes with the account and window state registered, a bundle
// share folder holding the three account-window scripts and the icon, and helpers to
// write the files the code under test reads.
#include <filesystem>
#include <fstream>

#include "accounts/accounts_file.h"
#include "accounts/unread_counts.h"
#include "lock/app_lock_config.h"
#include "lock/lock_state.h"
#include "settings/settings.h"
#include "support/app_fixture.h"
#include "util/atomic_file.h"
#include "windows/active_label.h"
#include "windows/bundle_files.h"

namespace orlenta::test {

// Creates the parent folders first, so nested paths such as resources/chat-list.js can be written
// into a fresh home.
inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode writes the text byte for byte. The temporary stream closes at the end of the
  // statement, so the file is complete before the next read.
  std::ofstream(path, std::ios::binary) << text;
}

inline void write_settings(const Settings& s) { write_file_atomically(settings_path(), serialize_settings(s)); }
// Only lock_on_launch has a default, true. Every call stores the same fixed password hash.
inline void write_lock_config(bool enabled, bool lock_on_hide, bool lock_on_launch = true) {
  AppLockConfig c;
  c.enabled = enabled;
  c.password_phc = "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA";
  c.lock_on_hide = lock_on_hide;
  c.lock_on_launch = lock_on_launch;
  save_app_lock_config(c);
}
// An empty name falls back to the id. Each account except "default" gets a fresh store uuid, so
// two calls with the same id still differ.
inline Account account(std::string id, std::uint32_t order, std::string name = "") {
  Account a{id, name.empty() ? id : name, order, std::nullopt};
  if (id != "default") a.store_uuid = new_store_uuid();
  return a;
}
inline void write_accounts(std::vector<Account> accounts, std::uint32_t next_seq = 1) {
  save_accounts_file(AccountsFile{std::move(accounts), next_seq});
}

struct WindowsFixture : AppFixture {
  std::filesystem::path share = home.root() / "share";

  WindowsFixture() {
    app.unread_counts = std::make_unique<UnreadCounts>();
    app.active_label = std::make_unique<ActiveLabel>();
    write_text(share / "resources/chat-list.js", "chatList();");
    write_text(share / "resources/chat-files.js", "chatFiles();");
    write_text(share / "resources/voice-transcript.js", "voice(voiceGrant);");
    write_text(share / "icons/128x128.png", "\x89PNG");
    set_bundle_share_dir(share);
  }
  // Clears the share directory so a later test does not keep reading this fixture's folder.
  ~WindowsFixture() { set_bundle_share_dir(std::nullopt); }

  void lock_app() { app.lock = std::make_unique<LockState>(false); }
  // Checks exists before get, so a label with no window counts as not visible.
  bool visible(const std::string& label) {
    return fake.windows.exists(label) && fake.windows.get(label).visible;
  }
};

}  // namespace orlenta::test
