/*
 * Drives the get_settings and set_settings commands through the command runner as if sent by a
 * named window. It checks the JSON answers, the settings.json written under the fixture's data
 * folder, and what the fake autostart records. The tests pin the order of checks (argument
 * decoding, then the caller rule, then the lock), the exact error texts, and clamping before
 * storage. They also check that a failed write or folder creation applies nothing to the platform.
 * Labels starting with "wa-" are built as remote pages by AppFixture::call_from, and those callers
 * are expected to be refused.
 */
#include "settings/settings_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "commands/command_runner.h"
#include "commands/sent_command.h"
#include "lock/lock_state.h"
#include "settings/settings.h"
#include "support/app_fixture.h"
#include "support/file_text.h"

using namespace orlenta;
namespace fs = std::filesystem;

namespace {

struct SettingsCommands : ::testing::Test {
  test::AppFixture f;
  // Commands are registered once per test, on the fixture's own command table.
  SettingsCommands() { register_settings_commands(f.app.commands); }

  // Runs one command as the window with this label; the Answer carries ok and the text of the
  // result or of the error.
  test::Answer call(const std::string& label, const std::string& command, Json args = Json::object()) {
    return test::run_command(f.app, f.call_from(label, command, std::move(args)));
  }
  // The path the tests expect set_settings to write; file_text reads it back whole.
  fs::path file() const { return f.home.data_dir() / "settings.json"; }
  std::string file_text() const { return test::file_text(file()); }
};

}  // namespace

TEST_F(SettingsCommands, GetSettingsAnswersTheFileOrTheDefaults) {
  auto answer = call("settings", "get_settings");
  ASSERT_TRUE(answer.ok);
  // With no file the answer is the defaults in fixed field order, and zoom keeps its decimal
  // point.
  EXPECT_EQ(answer.text,
            R"({"close_to_tray":true,"start_minimized":false,"autostart":false,"hotkey_enabled":false,)"
            R"("hotkey":"CmdOrCtrl+Shift+W","notifications":true,"archive_enabled":false,)"
            R"("archive_retention_days":30,"zoom":1.0})");
  // Reading creates the data folder but must not write a settings file.
  EXPECT_TRUE(fs::is_directory(f.home.data_dir()));
  EXPECT_FALSE(fs::exists(file()));

  // A partial file: its two keys override, every other field stays at its default; asking from the
  // archive window is also answered.
  std::ofstream(file()) << R"({"zoom": 1.25, "archive_enabled": true})";
  answer = call("archive", "get_settings");
  EXPECT_EQ(answer.value()["zoom"], 1.25);
  EXPECT_EQ(answer.value()["archive_enabled"], true);
}

// The session's kind rides along only on Wayland, where the page notes the shortcut cannot
// fire; a save that sends it back stores no such setting.
TEST_F(SettingsCommands, GetSettingsSaysWaylandOnlyWhereTheDesktopBlocksTheShortcut) {
  EXPECT_FALSE(call("settings", "get_settings").value().contains("wayland"));
  // Setting the fake's blocked flag is enough for the answer to gain wayland: true.
  f.fake.shortcut.blocked = true;
  auto settings = call("settings", "get_settings").value();
  EXPECT_EQ(settings["wayland"], true);
  settings["zoom"] = 1.15;
  // The answer is sent back as is, wayland included; the unknown key is skipped on decoding, so
  // the save succeeds.
  ASSERT_TRUE(call("settings", "set_settings", {{"settings", settings}}).ok);
  EXPECT_EQ(file_text().find("wayland"), std::string::npos) << file_text();
}

TEST_F(SettingsCommands, CallerRuleThenLockThenWork) {
  // A remote page is refused for both commands.
  EXPECT_EQ(call("wa-default", "get_settings").text, "forbidden");
  EXPECT_EQ(call("wa-default", "set_settings", {{"settings", Json::object()}}).text, "forbidden");
  // Once a LockState is installed, local callers are expected to be answered locked.
  f.app.lock = std::make_unique<LockState>(false);
  // The caller rule comes before the lock; argument decoding before both.
  EXPECT_EQ(call("wa-default", "get_settings").text, "forbidden");
  EXPECT_EQ(call("settings", "get_settings").text, "locked");
  EXPECT_EQ(call("settings", "set_settings", {{"settings", Json::object()}}).text, "locked");
  // A string where the record belongs fails decoding even for a refused caller, so argument errors
  // come before the caller rule.
  EXPECT_EQ(call("wa-default", "set_settings", {{"settings", "x"}}).text,
            "invalid args `settings` for command `set_settings`: invalid type: string \"x\", "
            "expected struct Settings");
  // None of the refused calls wrote the file or touched autostart.
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(f.fake.autostart.calls, 0);
}

TEST_F(SettingsCommands, SetSettingsRefusesBadArgumentsAndWritesNothing) {
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {Json::object(),
       "invalid args `settings` for command `set_settings`: command set_settings missing required key settings"},
      {{{"settings", {{"zoom", "big"}}}},
       "invalid args `settings` for command `set_settings`: invalid type: string \"big\", expected f64"},
      {{{"settings", {{"archive_retention_days", -1}}}},
       "invalid args `settings` for command `set_settings`: invalid value: integer `-1`, expected u32"},
      {{{"settings", nullptr}},
       "invalid args `settings` for command `set_settings`: invalid type: null, expected struct Settings"},
  };
  // Each malformed argument is reported with what was found and what the field expects, and
  // nothing is stored.
  for (const auto& c : cases) EXPECT_EQ(call("settings", "set_settings", c.args).text, c.error);
  // As sent by the page: a repeated field is not silently the last one.
  const std::pair<const char*, const char*> sent[] = {
      {R"({"settings":{"zoom":1,"zoom":2}})", "zoom"},
      {R"({"settings":{"zoom":1},"settings":{"zoom":2}})", "settings"},
  };
  // run_sent_command takes the body as text, so a repeated key reaches the decoder; the error
  // names the repeated key, whether it sits inside the record or at the top.
  for (const auto& [body, field] : sent)
    EXPECT_EQ(test::run_sent_command(f.app, "settings", "set_settings", body),
              std::string("invalid args `settings` for command `set_settings`: duplicate field `") + field + "`");
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(f.fake.autostart.calls, 0);
}

TEST_F(SettingsCommands, SetSettingsClampsStoresAndApplies) {
  // Zoom 0.1 and 0 days are expected to be stored as 0.5 and 1, the lower clamping bounds; the
  // command's own answer is JSON null.
  auto answer = call("settings", "set_settings", {{"settings", {{"zoom", 0.1}, {"archive_retention_days", 0}}}});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "null");
  EXPECT_EQ(file_text(),
            "{\n  \"close_to_tray\": true,\n  \"start_minimized\": false,\n  \"autostart\": false,\n"
            "  \"hotkey_enabled\": false,\n  \"hotkey\": \"CmdOrCtrl+Shift+W\",\n  \"notifications\": true,\n"
            "  \"archive_enabled\": false,\n  \"archive_retention_days\": 1,\n  \"zoom\": 0.5\n}");
  // A successful save applies the settings exactly once.
  EXPECT_EQ(f.fake.autostart.calls, 1);

  // Integers are numbers too, and the array form is the same record.
  answer = call("settings", "set_settings", {{"settings", {{"zoom", 1}}}});
  // An integer zoom of 1 is stored back as 1.0.
  EXPECT_NE(file_text().find("\"zoom\": 1.0\n"), std::string::npos);
  // The nine-element array fills fields in file order: close_to_tray false, start_minimized true,
  // autostart true, hotkey_enabled false, hotkey "Alt+K", notifications false, archive_enabled
  // true, 90 days, zoom 1.15.
  answer = call("archive", "set_settings",
                {{"settings", Json::array({false, true, true, false, "Alt+K", false, true, 90, 1.15})}});
  ASSERT_TRUE(answer.ok) << answer.text;
  // load_settings reads the same file the command wrote, inside the fixture's temporary home.
  const Settings stored = load_settings();
  EXPECT_FALSE(stored.close_to_tray);
  EXPECT_TRUE(stored.autostart);
  EXPECT_EQ(stored.archive_retention_days, 90u);
  EXPECT_EQ(stored.zoom, 1.15);
  EXPECT_TRUE(f.fake.autostart.enabled);

  // Extra keys in an old file are dropped by the next save.
  std::ofstream(file()) << R"({"autostart": true, "legacy": 1})";
  // The save writes the whole record from the decoded Settings, not a merge with the old file.
  call("settings", "set_settings", {{"settings", {{"autostart", true}}}});
  EXPECT_EQ(file_text().find("legacy"), std::string::npos);
}

TEST_F(SettingsCommands, SetSettingsAnswersTheWarnings) {
  // An autostart failure does not fail the command: the answer is ok, its value is the warning
  // text, and the file is still written.
  f.fake.autostart.error = "no autostart folder";
  auto answer = call("settings", "set_settings", {{"settings", Json::object()}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value(), "autostart could not be updated: no autostart folder");
  EXPECT_TRUE(fs::exists(file()));
}

TEST_F(SettingsCommands, AFailedWriteAppliesNothing) {
  // A first good save leaves one autostart call to compare against.
  call("settings", "set_settings", {{"settings", {{"autostart", true}}}});
  const int applies = f.fake.autostart.calls;
  // The file cannot be replaced: a folder with content is in its place.
  fs::remove(file());
  // A non-empty directory at the file's path makes replacing the file fail.
  fs::create_directories(file() / "inside");
  auto answer = call("settings", "set_settings", {{"settings", {{"autostart", false}}}});
  EXPECT_FALSE(answer.ok);
  // The error is the OS message with its number.
  EXPECT_EQ(answer.text, "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(file() / "inside"));
  // No settings were applied after the failed write.
  EXPECT_EQ(f.fake.autostart.calls, applies);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.home.data_dir()), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST_F(SettingsCommands, AConfigFolderThatCannotBeMadeIsTheError) {
  // A regular file stands where XDG_DATA_HOME points, so creating the data folder beneath it is
  // expected to fail with "Not a directory".
  std::ofstream(f.home.root() / "not-a-folder") << "x";
  ::setenv("XDG_DATA_HOME", (f.home.root() / "not-a-folder").c_str(), 1);
  auto answer = call("settings", "set_settings", {{"settings", Json::object()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Not a directory (os error 20)");
  // Reading tolerates the same unusable folder.
  EXPECT_TRUE(call("settings", "get_settings").ok);  // the defaults
  // The failed save applied nothing.
  EXPECT_EQ(f.fake.autostart.calls, 0);
}
