/*
 * Builds a test application whose update record makes FakeUpdater instances that all read and
 * write one shared FakeUpdaterScript, so a test sets answers in the script beforehand and reads
 * counts and installed bytes from it afterwards. The fixture installs a lock state, an active
 * label and the update commands, then creates the Updates record; register_updates can be called
 * again to replace that record with other preferences or another notices path. run calls a
 * command's handler directly and, when the answer is deferred, waits on a CallAnswer hooked into
 * the call's responder. Other helpers read the record's state under its lock and count what the
 * fake windows received.
 */
#pragma once
// An application over the fake platform with an update record whose updater is a test
// double, and the update commands registered.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "lock/lock_state.h"
#include "support/app_fixture.h"
#include "updates/update_commands.h"
#include "updates/update_error.h"
#include "updates/updates.h"
#include "windows/active_label.h"

namespace orlenta::test {

// What the updater answers; shared by every updater the record makes.
struct FakeUpdaterScript {
  // Left unset, a check finds no release.
  std::optional<Release> release;
  std::optional<std::string> check_error;
  // Each entry is one chunk size: download reports it and appends that many 'x' bytes, so the
  // default yields 30 bytes.
  std::vector<std::uint64_t> chunks = {10, 20};
  // Total passed with every progress report; the default 30 equals the sum of the default chunks.
  std::optional<std::uint64_t> announced = 30;
  std::optional<std::string> download_error;
  std::optional<std::string> install_error;
  std::function<void()> during_check;  // runs inside every check, on the check's worker
  std::function<void()> during_download;  // runs as every download starts
  // Atomic because checks are counted on the check's worker thread while the test thread reads the
  // count.
  std::atomic<int> checks = 0;
  int installs = 0;
  std::string installed;
};

class FakeUpdater : public Updater {
 public:
  explicit FakeUpdater(std::shared_ptr<FakeUpdaterScript> script) : s_(std::move(script)) {}
  std::optional<Release> check() override {
    // Counted before the hook and the error, so a failing check is still counted.
    ++s_->checks;
    if (s_->during_check) s_->during_check();
    if (s_->check_error) throw UpdateError(*s_->check_error);
    return s_->release;
  }
  std::string download(const Release&, const DownloadProgress& progress) override {
    // Progress is reported for every chunk before download_error is thrown, so a failing download
    // still reports its whole size.
    if (s_->during_download) s_->during_download();
    std::string bytes;
    for (auto n : s_->chunks) {
      progress(n, s_->announced);
      bytes.append(n, 'x');
    }
    if (s_->download_error) throw UpdateError(*s_->download_error);
    return bytes;
  }
  void install(const Release&, std::string_view package) override {
    ++s_->installs;
    if (s_->install_error) throw UpdateError(*s_->install_error);
    // Reached only when install does not throw, so a failed install leaves installed unchanged
    // while installs still grows.
    s_->installed = package;
  }

 private:
  std::shared_ptr<FakeUpdaterScript> s_;
};

// Notes are derived from the version and the signature is a fixed string, so two releases differ
// only in version and URL.
inline Release release_of(const std::string& version,
                          const std::string& url = "https://updates.example.org/pkg.tar.gz") {
  return Release{version, "Notes for " + version, url, "signature"};
}

// The settled answer of a call, for a test to wait for.
struct CallAnswer {
  // Returns false if nothing settles within bound; the predicate also covers an answer given
  // before wait was called.
  bool wait(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex);
    return settled.wait_for(lock, bound, [this] { return done; });
  }
  std::mutex mutex;
  std::condition_variable settled;
  bool done = false, ok = false;
  std::string text;
};

inline std::shared_ptr<CallAnswer> answer_of(Call& call) {
  auto answer = std::make_shared<CallAnswer>();
  // The responder holds its own shared_ptr, so the answer stays alive even if the handler answers
  // later on another thread.
  call.responder = Responder([answer](bool ok, const std::string& text) {
    {
      std::lock_guard lock(answer->mutex);
      answer->done = true;
      answer->ok = ok;
      answer->text = text;
    }
    answer->settled.notify_all();
  });
  return answer;
}

struct UpdatesFixture : ::testing::Test, AppFixture {
  UpdatesFixture() {
    // The lock state and active label are set before the update record exists, so commands run by
    // tests find them in place.
    app.lock = std::make_unique<LockState>(true);
    app.active_label = std::make_unique<ActiveLabel>();
    register_update_commands(app.commands);
    register_updates();
  }

  void register_updates(Preferences preferences = {}, std::filesystem::path notices = {}) {
    // The factory captures a copy of the shared_ptr, so every updater it makes shares the
    // fixture's script, and replacing the record keeps the counts.
    auto s = script;
    // An empty notices path falls back to update-notices.json in the fake home's data directory.
    app.updates = std::make_unique<Updates>(*Url::parse("https://updates.example.org/latest.json"),
                                            notices.empty() ? notices_path() : notices,
                                            std::move(preferences),
                                            [s] { return std::make_unique<FakeUpdater>(s); });
  }
  std::filesystem::path notices_path() const { return home.data_dir() / "update-notices.json"; }

  // Copied under state_lock so the test reads a consistent snapshot while workers may still write
  // the state.
  UpdateState state() {
    std::lock_guard lock(app.updates->state_lock);
    UpdateState copy = app.updates->state;
    return copy;
  }
  // Forces a phase directly, bypassing the commands, to set up a state for a test.
  void set_phase(UpdatePhase phase) {
    std::lock_guard lock(app.updates->state_lock);
    app.updates->state.phase = phase;
  }

  // Runs a command's handler on this thread: its answer (waited for when the handler
  // answers later), or its error thrown as a CommandError.
  Json run(const std::string& label, const std::string& command, Json args) {
    Call call = call_from(label, command, std::move(args));
    const auto answer = answer_of(call);
    CommandAnswer result = app.commands.find(command)->handler(app, call);
    // An immediate answer is returned as is; only a deferred one waits for the responder.
    if (!result.is_deferred()) return result;
    // A missing answer throws runtime_error rather than CommandError, so error() lets it escape
    // and the test fails.
    if (!answer->wait(std::chrono::seconds(10))) throw std::runtime_error("no answer to " + command);
    if (!answer->ok) throw CommandError(answer->text);
    // A deferred success carries its result as JSON text.
    return Json::parse(answer->text);
  }
  std::string error(const std::string& label, const std::string& command, Json args) {
    try {
      run(label, command, std::move(args));
      // An empty string means the command succeeded.
      return "";
    } catch (const CommandError& e) {
      return e.what();
    }
  }

  // The pages told of a change: events to the settings window, scripts in account windows.
  int settings_events() {
    if (!fake.windows.exists("settings")) return 0;
    // A window that was never created counts as zero events rather than being created by the
    // lookup.
    return static_cast<int>(fake.windows.windows["settings"].events.size());
  }
  int page_events(const std::string& label) {
    if (!fake.windows.exists(label)) return 0;
    int n = 0;
    // Counts only the evaluated scripts that mention orlenta-update; other scripts in the window
    // are ignored.
    for (const auto& s : fake.windows.windows[label].evaluated) n += s.find("orlenta-update") != std::string::npos;
    return n;
  }
  void add_window(const std::string& label, bool focused = false) {
    platform::WindowSpec spec;
    spec.label = label;
    fake.windows.create(spec);
    // Focus is set after creation, on the fake window's record.
    fake.windows.windows[label].focused = focused;
  }

  // Made once per fixture, before the constructor body runs register_updates, so tests may edit it
  // before or after the record exists.
  std::shared_ptr<FakeUpdaterScript> script = std::make_shared<FakeUpdaterScript>();
};

}  // namespace orlenta::test
