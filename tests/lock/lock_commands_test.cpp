/*
 * Tests the lock commands through LockFixture. Each call names the calling window's label, and the
 * checks read the saved app-lock.json, the lock state, the fake windows, the tray's rebuild count
 * and the biometric prompts. The tests cover which windows may call each command, the locked guard
 * on settings commands, status, password rules, setting, changing and disabling the password,
 * options, the biometric switch, locking and unlocking, failed saves, and each command's
 * registration mode.
 */
#include <fstream>
#include <gtest/gtest.h>

#include "lock/lock_guard.h"
#include "lock_commands_fixture.h"
#include "support/file_text.h"

using namespace orlenta;
using platform::BiometricOutcome;
using Fixture = test::LockFixture;

namespace {

using orlenta::test::file_text;

// Arguments for set_app_lock_password and the password rules: the new password under "new" and its
// repetition under "confirm".
Json set_args(const std::string& fresh, const std::string& confirm) {
  return {{"new", fresh}, {"confirm", confirm}};
}

}  // namespace

// Each row pairs a window with a command it may not call. Account windows are refused every
// command shown, the unlock commands belong to the lock window alone, and reset_app_lock is
// refused to settings and to a differently cased Lock label. A refused call must change neither
// the file nor the restart count.
TEST(LockCommands, CallerRules) {
  Fixture f;
  f.configure("pass1");
  struct Case {
    const char* label;
    const char* command;
    Json args;
  };
  const std::vector<Case> forbidden = {
      {"wa-default", "get_lock_status", Json::object()},
      {"wa-x", "lock_app", Json::object()},
      {"wa-default", "set_app_lock_password", set_args("abcd", "abcd")},
      {"wa-default", "change_app_lock_password", {{"current", "pass1"}, {"new", "abcd"}, {"confirm", "abcd"}}},
      {"wa-default", "disable_app_lock", {{"current", "pass1"}}},
      {"wa-default", "set_app_lock_options", {{"lockOnLaunch", true}, {"lockOnHide", true}, {"idleSecs", 5}}},
      {"wa-default", "set_biometric_enabled", {{"enabled", false}}},
      {"settings", "unlock_password", {{"password", "pass1"}}},
      {"archive", "unlock_biometric", Json::object()},
      {"wa-lock", "unlock_password", {{"password", "pass1"}}},
      {"settings", "reset_app_lock", Json::object()},
      {"Lock", "reset_app_lock", Json::object()},
  };
  // Snapshot of the saved file, so the test can show that no refused call wrote to it.
  const std::string before = file_text(f.home.data_dir() / "app-lock.json");
  for (const auto& c : forbidden)
    EXPECT_EQ(f.error(c.label, c.command, c.args), "forbidden") << c.label << " " << c.command;
  EXPECT_EQ(file_text(f.home.data_dir() / "app-lock.json"), before);
  EXPECT_EQ(f.fake.application.restarts, 0);
  // "wa" alone is not an account window.
  EXPECT_EQ(f.error("wa", "get_lock_status"), "");
}

// While locked, the commands that change settings answer "locked" even from the settings and
// archive windows, and the file stays as it was.
TEST(LockCommands, GuardedCommandsAnswerLockedWhileLocked) {
  Fixture f;
  f.configure("pass1");
  f.register_lock(false);
  const std::string before = file_text(f.home.data_dir() / "app-lock.json");
  EXPECT_EQ(f.error("settings", "set_app_lock_password", set_args("abcd", "abcd")), "locked");
  EXPECT_EQ(f.error("settings", "change_app_lock_password",
                    {{"current", "pass1"}, {"new", "abcd"}, {"confirm", "abcd"}}),
            "locked");
  EXPECT_EQ(f.error("archive", "disable_app_lock", {{"current", "pass1"}}), "locked");
  EXPECT_EQ(f.error("settings", "set_app_lock_options",
                    {{"lockOnLaunch", false}, {"lockOnHide", true}, {"idleSecs", 9}}),
            "locked");
  EXPECT_EQ(f.error("settings", "set_biometric_enabled", {{"enabled", false}}), "locked");
  EXPECT_EQ(file_text(f.home.data_dir() / "app-lock.json"), before);
  // Not guarded: the status, locking again, and the lock window's own commands.
  EXPECT_EQ(f.run("lock", "get_lock_status")["enabled"], true);
  EXPECT_EQ(f.run("archive", "lock_app"), nullptr);
  EXPECT_TRUE(f.fake.windows.exists("lock"));
}

// With no file, status shows the defaults plus what the platform reports. biometric_enabled is
// reported true only when it is stored and the platform has biometrics.
TEST(LockCommands, StatusReportsTheFileAndThePlatform) {
  Fixture f;
  EXPECT_EQ(f.run("settings", "get_lock_status").dump(),
            R"({"enabled":false,"biometric_available":false,"biometric_enabled":false,)"
            R"("biometric_label":"biometrics","lock_on_launch":true,"lock_on_hide":false,"idle_secs":0})");
  f.configure("pass1", /*biometric=*/true);
  Json status = f.run("lock", "get_lock_status");
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["biometric_enabled"], false);  // stored true, but not available here
  f.fake.biometrics.is_available = true;
  status = f.run("lock", "get_lock_status");
  EXPECT_EQ(status["biometric_available"], true);
  EXPECT_EQ(status["biometric_enabled"], true);
  EXPECT_EQ(status["biometric_label"], "fingerprint");
}

// When both rules fail, the match error wins. Length counts characters, not bytes, and no trimming
// is done: three non-ASCII letters take six bytes but still count as three and fail the minimum of
// four.
TEST(LockCommands, NewPasswordRules) {
  Fixture f;
  struct Case {
    std::string fresh, confirm, error;
  };
  const std::vector<Case> cases = {
      {"abc", "abc", "password must be at least 4 characters"},
      {"abcd", "abce", "passwords do not match"},
      {"abc", "abd", "passwords do not match"},  // the match rule first
      {"", "", "password must be at least 4 characters"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9", "password must be at least 4 characters"},
      {"abcd ", "abcd", "passwords do not match"},  // no trimming
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.error("settings", "set_app_lock_password", set_args(c.fresh, c.confirm)), c.error)
        << c.fresh;
  // None of the refused attempts stored a password.
  EXPECT_FALSE(load_app_lock_config().configured());

  // Four non-ASCII letters, and two letters + an emoji + a letter, are four characters.
  for (const std::string ok : {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "ab\xF0\x9F\x94\x92" "c"}) {
    test::LockFixture g;
    EXPECT_EQ(g.error("settings", "set_app_lock_password", set_args(ok, ok)), "") << ok;
    EXPECT_TRUE(verify_password_phc(ok, *load_app_lock_config().password_phc));
  }
}

// Setting a password keeps the options saved before, leaves the app unlocked and rebuilds the tray
// menu once; a second set is refused while the lock is enabled.
TEST(LockCommands, SetPasswordKeepsOptionsStaysUnlockedAndRebuildsTheTray) {
  Fixture f;
  f.register_lock(true);
  f.run("settings", "set_app_lock_options", {{"lockOnLaunch", false}, {"lockOnHide", true}, {"idleSecs", 120}});
  int builds = f.fake.tray.menu_builds;

  EXPECT_EQ(f.run("archive", "set_app_lock_password", set_args("s3cret!", "s3cret!")), nullptr);
  AppLockConfig config = load_app_lock_config();
  EXPECT_TRUE(config.configured());
  EXPECT_FALSE(config.lock_on_launch);
  EXPECT_TRUE(config.lock_on_hide);
  EXPECT_EQ(config.idle_secs, 120u);
  EXPECT_TRUE(is_unlocked(f.app));
  EXPECT_EQ(f.fake.tray.menu_builds, builds + 1);
  // The password is in the file only as its hash.
  const std::string text = file_text(f.home.data_dir() / "app-lock.json");
  EXPECT_EQ(text.find("s3cret!"), std::string::npos);
  EXPECT_NE(text.find("$argon2id$v=19$m=19456,t=2,p=1$"), std::string::npos);

  EXPECT_EQ(f.error("settings", "set_app_lock_password", set_args("other1", "other1")),
            "app lock is already enabled");
}

// Only the enabled flag blocks setting a password: a stored hash with enabled false is replaced.
TEST(LockCommands, AStoredPasswordWithoutTheEnabledFlagCanBeReplaced) {
  Fixture f;
  AppLockConfig config;
  config.password_phc = hash_password_phc("old1");
  save_app_lock_config(config);
  EXPECT_EQ(f.error("settings", "lock_app"), "app lock is not enabled");
  EXPECT_EQ(f.error("settings", "set_app_lock_password", set_args("new1", "new1")), "");
  EXPECT_TRUE(verify_password_phc("new1", *load_app_lock_config().password_phc));
}

// Change needs the lock enabled, the right current password and a matching new pair, and each
// failure keeps the old hash. Success keeps the other options and leaves the tray menu unrebuilt.
TEST(LockCommands, ChangePassword) {
  Fixture f;
  EXPECT_EQ(f.error("settings", "change_app_lock_password",
                    {{"current", "x"}, {"new", "abcd"}, {"confirm", "abcd"}}),
            "app lock is not enabled");
  f.configure("first");
  AppLockConfig config = load_app_lock_config();
  config.idle_secs = 33;
  save_app_lock_config(config);
  int builds = f.fake.tray.menu_builds;

  EXPECT_EQ(f.error("settings", "change_app_lock_password",
                    {{"current", "wrong"}, {"new", "abcd"}, {"confirm", "abcd"}}),
            "current password is incorrect");
  EXPECT_EQ(f.error("settings", "change_app_lock_password",
                    {{"current", "first"}, {"new", "abcd"}, {"confirm", "abce"}}),
            "passwords do not match");
  EXPECT_TRUE(verify_password_phc("first", *load_app_lock_config().password_phc));

  EXPECT_EQ(f.error("settings", "change_app_lock_password",
                    {{"current", "first"}, {"new", "second"}, {"confirm", "second"}}),
            "");
  config = load_app_lock_config();
  EXPECT_TRUE(verify_password_phc("second", *config.password_phc));
  EXPECT_FALSE(verify_password_phc("first", *config.password_phc));
  EXPECT_EQ(config.idle_secs, 33u);
  EXPECT_EQ(f.fake.tray.menu_builds, builds);
}

// Disabling checks the current password, and on success writes exactly the default config's text
// and rebuilds the tray.
TEST(LockCommands, DisableResetsEveryOption) {
  Fixture f;
  EXPECT_EQ(f.error("settings", "disable_app_lock", {{"current", "x"}}), "app lock is not enabled");
  f.configure("pass1", true);
  f.run("settings", "set_app_lock_options", {{"lockOnLaunch", false}, {"lockOnHide", true}, {"idleSecs", 60}});
  EXPECT_EQ(f.error("settings", "disable_app_lock", {{"current", "pass2"}}),
            "current password is incorrect");
  EXPECT_TRUE(load_app_lock_config().configured());

  int builds = f.fake.tray.menu_builds;
  EXPECT_EQ(f.run("settings", "disable_app_lock", {{"current", "pass1"}}), nullptr);
  EXPECT_EQ(file_text(f.home.data_dir() / "app-lock.json"), app_lock_config_text(AppLockConfig{}));
  EXPECT_EQ(f.fake.tray.menu_builds, builds + 1);
}

// Options are saved even with no lock configured, and the unsigned 32-bit maximum passes through
// unchanged.
TEST(LockCommands, OptionsAreStoredUnchangedWithoutAConfiguredLock) {
  Fixture f;
  f.run("settings", "set_app_lock_options",
        {{"lockOnLaunch", false}, {"lockOnHide", true}, {"idleSecs", 4294967295u}});
  AppLockConfig config = load_app_lock_config();
  EXPECT_FALSE(config.lock_on_launch);
  EXPECT_TRUE(config.lock_on_hide);
  EXPECT_EQ(config.idle_secs, 4294967295u);
  EXPECT_FALSE(config.enabled);
}

// Enabling biometrics needs a password, then an available device, then Success from a test prompt,
// and each failure leaves the flag false. Only the two enabling attempts that reached the prompt
// are recorded as reasons.
TEST(LockCommands, BiometricSwitch) {
  Fixture f;
  // Switching off needs nothing and shows no prompt.
  EXPECT_EQ(f.error("settings", "set_biometric_enabled", {{"enabled", false}}), "");
  EXPECT_EQ(f.error("settings", "set_biometric_enabled", {{"enabled", true}}),
            "set an app-lock password first");
  f.configure("pass1");
  EXPECT_EQ(f.error("settings", "set_biometric_enabled", {{"enabled", true}}),
            "biometric authentication is not available on this device");
  f.fake.biometrics.is_available = true;
  f.fake.biometrics.answer = {{BiometricOutcome::Canceled, ""}};
  EXPECT_EQ(f.error("settings", "set_biometric_enabled", {{"enabled", true}}),
            "biometric test did not succeed");
  EXPECT_FALSE(load_app_lock_config().biometric_enabled);
  f.fake.biometrics.answer = {{BiometricOutcome::Success, ""}};
  EXPECT_EQ(f.error("settings", "set_biometric_enabled", {{"enabled", true}}), "");
  EXPECT_TRUE(load_app_lock_config().biometric_enabled);
  EXPECT_EQ(f.fake.biometrics.reasons,
            (std::vector<std::string>{"Enable biometric unlock for Orlenta Archive",
                                      "Enable biometric unlock for Orlenta Archive"}));
  EXPECT_EQ(f.error("settings", "set_biometric_enabled", {{"enabled", false}}), "");
  EXPECT_FALSE(load_app_lock_config().biometric_enabled);
  EXPECT_EQ(f.fake.biometrics.reasons.size(), 2u);
}

// Locking hides the account window and opens the lock window. A wrong password answers false
// rather than raising an error, and the right one closes the lock window and shows wa-default
// again.
TEST(LockCommands, LockAndUnlockWithThePassword) {
  Fixture f;
  f.register_lock(true);
  f.add_window("wa-default");
  EXPECT_EQ(f.error("settings", "lock_app"), "app lock is not enabled");
  EXPECT_TRUE(is_unlocked(f.app));

  f.configure("pass1");
  EXPECT_EQ(f.run("settings", "lock_app"), nullptr);
  EXPECT_FALSE(is_unlocked(f.app));
  EXPECT_FALSE(f.visible("wa-default"));

  EXPECT_EQ(f.run("lock", "unlock_password", {{"password", "pass2"}}), false);
  EXPECT_FALSE(is_unlocked(f.app));
  EXPECT_TRUE(f.fake.windows.exists("lock"));

  EXPECT_EQ(f.run("lock", "unlock_password", {{"password", "pass1"}}), true);
  EXPECT_TRUE(is_unlocked(f.app));
  EXPECT_FALSE(f.fake.windows.exists("lock"));
  EXPECT_TRUE(f.visible("wa-default"));
}

// unlock_password answers true when no stored password can be read, whether the file is missing or
// damaged.
TEST(LockCommands, WithoutAStoredPasswordAnyTextUnlocks) {
  Fixture f;
  f.register_lock(false);
  EXPECT_EQ(f.run("lock", "unlock_password", {{"password", ""}}), true);
  EXPECT_TRUE(is_unlocked(f.app));

  // A damaged file reads as no password, too.
  test::LockFixture g;
  g.register_lock(false);
  std::filesystem::create_directories(g.home.data_dir());
  std::ofstream(g.home.data_dir() / "app-lock.json") << R"({"enabled": true, "password_phc": 5})";
  EXPECT_EQ(g.run("lock", "unlock_password", {{"password", "anything"}}), true);
}

// Biometric unlock needs the stored flag, and then the prompt's outcome alone decides the answer.
TEST(LockCommands, UnlockWithBiometrics) {
  Fixture f;
  f.configure("pass1");
  f.register_lock(false);
  EXPECT_EQ(f.error("lock", "unlock_biometric"), "biometric unlock is not enabled");

  f.configure("pass1", /*biometric=*/true);
  f.fake.biometrics.answer = {{BiometricOutcome::Failed, ""}};
  EXPECT_EQ(f.run("lock", "unlock_biometric"), false);
  EXPECT_FALSE(is_unlocked(f.app));
  // Availability is not asked again here: the platform's verdict decides.
  f.fake.biometrics.answer = {{BiometricOutcome::Success, ""}};
  EXPECT_EQ(f.run("lock", "unlock_biometric"), true);
  EXPECT_TRUE(is_unlocked(f.app));
  EXPECT_EQ(f.fake.biometrics.reasons.back(), "Unlock Orlenta Archive");
}

// A folder at the file's path makes every save fail. The command reports the OS text, and the
// in-memory lock state stays unlocked.
TEST(LockCommands, ASaveThatFailsIsReportedAndChangesNothingInMemory) {
  Fixture f;
  f.register_lock(true);
  std::filesystem::create_directories(f.home.data_dir() / "app-lock.json" / "x");
  EXPECT_EQ(f.error("settings", "set_app_lock_password", set_args("abcd", "abcd")),
            "Is a directory (os error 21)");
  EXPECT_EQ(f.error("settings", "set_app_lock_options",
                    {{"lockOnLaunch", true}, {"lockOnHide", true}, {"idleSecs", 1}}),
            "Is a directory (os error 21)");
  EXPECT_TRUE(is_unlocked(f.app));
}

// Every lock command must be registered, and each one as Sync, which is the mode LockFixture::run
// also expects.
TEST(LockCommands, AllAreRegisteredAsSynchronous) {
  Fixture f;
  for (const char* name :
       {"get_lock_status", "lock_app", "unlock_password", "unlock_biometric", "set_app_lock_password",
        "change_app_lock_password", "disable_app_lock", "set_app_lock_options",
        "set_biometric_enabled", "reset_app_lock"}) {
    const CommandSpec* spec = f.app.commands.find(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_EQ(spec->mode, CommandMode::Sync) << name;
  }
}
