/*
 * LockFixture builds on AppFixture by registering the lock commands and giving the fake tray an
 * id, so tests start as if after start-up. Commands are run by label as if sent from that window,
 * and their CommandError text can be taken as a string. configure saves an enabled config with a
 * hashed password to the same file the commands read. The lock state and fake windows can be set
 * up and checked directly.
 */
#pragma once
// An application over the fake platform with the lock commands registered.
#include <gtest/gtest.h>

#include "lock/app_lock_config.h"
#include "lock/lock_commands.h"
#include "lock/lock_state.h"
#include "lock/password_hash.h"
#include "support/app_fixture.h"

namespace orlenta::test {

struct LockFixture : AppFixture {
  LockFixture() {
    register_lock_commands(app.commands);
    fake.tray.id = "main-tray";  // the tray exists, as after start-up
  }

  // Calls the handler directly with a call made from the given label, so the handler's caller
  // checks see that window.
  Json run(const std::string& label, const std::string& command, Json args = Json::object()) {
    const CommandSpec* spec = app.commands.find(command);
    EXPECT_NE(spec, nullptr) << command;
    EXPECT_EQ(spec->mode, CommandMode::Sync) << command;
    return spec->handler(app, call_from(label, command, std::move(args)));
  }

  // The command's error text, or "" when it answered.
  std::string error(const std::string& label, const std::string& command, Json args = Json::object()) {
    try {
      run(label, command, std::move(args));
      return "";
    } catch (const CommandError& e) {
      return e.what();
    }
  }

  // Only enabled, the password hash and the biometric flag are set; the other options keep their
  // defaults in the saved file.
  void configure(const std::string& password, bool biometric = false) {
    AppLockConfig config;
    config.enabled = true;
    config.password_phc = hash_password_phc(password);
    config.biometric_enabled = biometric;
    save_app_lock_config(config);
  }

  // Replaces any earlier LockState; true starts unlocked.
  void register_lock(bool unlocked) { app.lock = std::make_unique<LockState>(unlocked); }

  void add_window(const std::string& label, bool visible = true) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.visible = visible;
    fake.windows.create(spec);
  }

  // Checks existence first, so get is called only for windows that exist.
  bool visible(const std::string& label) {
    return fake.windows.exists(label) && fake.windows.get(label).visible;
  }
};

}  // namespace orlenta::test
