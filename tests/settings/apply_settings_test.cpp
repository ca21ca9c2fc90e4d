/*
 * Checks apply_settings against the fake platform: zoom reaches only the open windows of accounts
 * listed in the accounts file, and autostart is pushed on every call. The global shortcut is
 * always cleared and then registered only when enabled and not blank. Platform failures become one
 * joined warning string while the remaining steps still run. Each test gets a fresh AppFixture, so
 * every fake counter starts at zero.
 */
#include "settings/apply_settings.h"

#include <gtest/gtest.h>

#include "accounts/accounts_file.h"
#include "support/app_fixture.h"

using namespace orlenta;

namespace {

// Fixture whose open_window puts a window straight into the fake window map, so each test chooses
// exactly which labels exist.
struct ApplySettings : ::testing::Test {
  test::AppFixture f;
  void open_window(const std::string& label) {
    platform::WindowSpec spec;
    spec.label = label;
    f.fake.windows.create(spec);
  }
};

// A default Settings that differs only in the two shortcut fields.
Settings with_hotkey(bool enabled, const std::string& hotkey) {
  Settings s;
  s.hotkey_enabled = enabled;
  s.hotkey = hotkey;
  return s;
}

}  // namespace

TEST_F(ApplySettings, ZoomReachesTheOpenAccountWindowsOfTheFile) {
  // Three accounts are in the file but only the first two get windows; the stray account-style
  // label and the settings window are controls that must keep zoom 1.0.
  save_accounts_file({{{"default", "WhatsApp", 0, std::nullopt},
                       {"acct-1", "Work", 1, new_store_uuid()},
                       {"acct-2", "Closed", 2, new_store_uuid()}},
                      3});
  open_window("wa-default");
  open_window("wa-acct-1");
  open_window("wa-stray");  // not in the file
  open_window("settings");
  Settings s;
  s.zoom = 1.5;
  // A nullopt answer means apply_settings produced no warning.
  EXPECT_EQ(apply_settings(f.app, s), std::nullopt);
  EXPECT_EQ(f.fake.windows.get("wa-default").zoom, 1.5);
  EXPECT_EQ(f.fake.windows.get("wa-acct-1").zoom, 1.5);
  EXPECT_EQ(f.fake.windows.get("wa-stray").zoom, 1.0);
  EXPECT_EQ(f.fake.windows.get("settings").zoom, 1.0);
}

TEST_F(ApplySettings, LaunchAtLoginIsSetOnEveryCall) {
  Settings s;
  s.autostart = true;
  EXPECT_EQ(apply_settings(f.app, s), std::nullopt);
  EXPECT_EQ(apply_settings(f.app, s), std::nullopt);
  EXPECT_TRUE(f.fake.autostart.enabled);
  // The fake counts every enable and disable, so two identical calls showing two counts prove the
  // state is pushed each time, not only when it changes.
  EXPECT_EQ(f.fake.autostart.calls, 2);
  s.autostart = false;
  apply_settings(f.app, s);
  EXPECT_FALSE(f.fake.autostart.enabled);
}

TEST_F(ApplySettings, ShortcutIsUnregisteredThenRegisteredWhenEnabledAndNotBlank) {
  struct Case {
    bool enabled;
    std::string hotkey;
    std::vector<std::string> registered;
  } cases[] = {
      {true, "CmdOrCtrl+Shift+W", {"CmdOrCtrl+Shift+W"}},
      {true, " Alt+K ", {" Alt+K "}},  // registered as stored, untrimmed
      {false, "CmdOrCtrl+Shift+W", {}},
      {true, "", {}},
      {true, " \t\n", {}},
      {true, "\xE2\x80\x83\xC2\xA0", {}},  // Unicode spaces are blank too
  };
  // Each case must add exactly one unregister_all call, even when nothing is registered
  // afterwards; that call clears the fake's list, so registered then holds only this case's
  // registration.
  int unregisters = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(apply_settings(f.app, with_hotkey(c.enabled, c.hotkey)), std::nullopt) << c.hotkey;
    EXPECT_EQ(f.fake.shortcut.unregister_calls, ++unregisters);
    EXPECT_EQ(f.fake.shortcut.registered, c.registered) << c.hotkey;
  }
}

TEST_F(ApplySettings, FailuresBecomeWarningsInOrderAndTheRestStillRuns) {
  // With register_error set, every registration fails with this text, and the warning wraps it in
  // a fixed prefix.
  f.fake.shortcut.register_error = "unknown key Foo";
  EXPECT_EQ(apply_settings(f.app, with_hotkey(true, "Ctrl+Foo")),
            "shortcut not registered (it may be in use): unknown key Foo");

  f.fake.autostart.error = "permission denied";
  f.fake.shortcut.unregister_error = "ignored";
  // The autostart warning comes first, joined to the shortcut one by "; ", which fixes the order
  // of the steps; the unregister error is expected to add no warning.
  EXPECT_EQ(apply_settings(f.app, with_hotkey(true, "Ctrl+Foo")),
            "autostart could not be updated: permission denied; "
            "shortcut not registered (it may be in use): unknown key Foo");

  // Once registration succeeds again, only the still-set autostart error is left in the answer.
  f.fake.shortcut.register_error.reset();
  EXPECT_EQ(apply_settings(f.app, with_hotkey(true, "Ctrl+K")), "autostart could not be updated: permission denied");
  EXPECT_EQ(f.fake.shortcut.registered, std::vector<std::string>{"Ctrl+K"});
}
