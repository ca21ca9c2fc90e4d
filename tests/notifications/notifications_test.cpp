/*
 * Tests show_notification and the notify command against a fake notifier that records what it
 * shows and can be told to fail. The Notify fixture registers the commands and empties the log;
 * notify() calls the command from a window label, and two_accounts writes an accounts file with a
 * second account so titles get an account prefix. Each notify call is logged as invoked, then
 * either as suppressed, with the lock checked before the setting, or as dispatched with the
 * notifier's result, which never turns into an error for the page.
 */
#include "notifications/notifications.h"

#include <gtest/gtest.h>

#include <fstream>

#include "accounts/accounts_file.h"
#include "commands/command_runner.h"
#include "lock/lock_state.h"
#include "log/diagnostic_log.h"
#include "log/log_file_reader.h"
#include "notifications/notification_commands.h"
#include "settings/settings.h"
#include "support/app_fixture.h"

using namespace orlenta;
using Lines = std::vector<std::string>;

namespace {

struct Notify : ::testing::Test {
  test::AppFixture f;
  Notify() {
    register_notification_commands(f.app.commands);
    reset_log();
  }
  test::Answer notify(const std::string& label, const std::string& title, const std::string& body = "hi") {
    return test::run_command(f.app, f.call_from(label, "notify", {{"title", title}, {"body", body}}));
  }
  void two_accounts() {
    // Two accounts, the second with its own store id; with more than one account, a notification
    // from an account window gets that account's name in front of its title.
    save_accounts_file({{{"default", "WhatsApp", 0, std::nullopt}, {"acct-1", "Work", 1, new_store_uuid()}}, 2});
  }
  using Shown = std::vector<std::pair<std::string, std::string>>;
};

}  // namespace

// The notifier's result is logged either way, as Ok(()) or as Err with its message.
TEST(ShowNotification, PostsAndLogsTheFacilitysAnswer) {
  test::AppFixture f;
  reset_log();
  show_notification(f.app, "Title", "Body");
  f.fake.notifier.fail = "ServiceUnknown: no notification server";
  show_notification(f.app, "T2", "B2");
  EXPECT_EQ(f.fake.notifier.shown,
            (std::vector<std::pair<std::string, std::string>>{{"Title", "Body"}, {"T2", "B2"}}));
  EXPECT_EQ(test::log_messages(),
            (Lines{"notify::show dispatched (plugin returned Ok(()))",
                   "notify::show dispatched (plugin returned Err(ServiceUnknown: no notification server))"}));
}

TEST_F(Notify, TitleNamesTheCallingAccountWhenThereAreSeveral) {
  EXPECT_TRUE(notify("wa-default", "Anna").ok);  // one account: unchanged
  two_accounts();
  EXPECT_EQ(notify("wa-acct-1", "Anna").text, "null");
  notify("wa-default", "Anna");
  notify("wa-gone", "Anna");   // no such account
  notify("settings", "Anna");  // not an account window
  EXPECT_EQ(f.fake.notifier.shown, (Shown{{"Anna", "hi"},
                                          {"Work: Anna", "hi"},
                                          {"WhatsApp: Anna", "hi"},
                                          {"Anna", "hi"},
                                          {"Anna", "hi"}}));
}

// The lock is checked before the setting: while locked the disabled setting is never reached, and
// only after unlocking does the settings suppression appear.
TEST_F(Notify, SuppressedWhileLockedThenWhenSwitchedOff) {
  Settings off;
  off.notifications = false;
  save_settings(off);
  f.app.lock = std::make_unique<LockState>(false);
  EXPECT_EQ(notify("wa-default", "Anna").text, "null");
  f.app.lock->set_unlocked(true);
  EXPECT_EQ(notify("wa-default", "Anna").text, "null");
  EXPECT_TRUE(f.fake.notifier.shown.empty());
  // Default Settings turns notifications back on, so this call is dispatched.
  save_settings(Settings{});
  notify("wa-default", "Anna");
  EXPECT_EQ(test::log_messages(),
            (Lines{"commands::notify invoked", "commands::notify suppressed: app is locked",
                   "commands::notify invoked", "commands::notify suppressed: notifications disabled in settings",
                   "commands::notify invoked", "notify::show dispatched (plugin returned Ok(()))"}));
}

// Arguments are checked before the command body runs, so a refused call writes not even an
// "invoked" line.
TEST_F(Notify, BadArgumentsAreRefusedBeforeAnythingIsLogged) {
  auto answer = test::run_command(f.app, f.call_from("wa-default", "notify", {{"title", "x"}}));
  EXPECT_EQ(answer.text, "invalid args `body` for command `notify`: command notify missing required key body");
  answer = test::run_command(f.app, f.call_from("wa-default", "notify", {{"title", 1}, {"body", "b"}}));
  EXPECT_EQ(answer.text, "invalid args `title` for command `notify`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(test::log_text(), "");
  EXPECT_TRUE(f.fake.notifier.shown.empty());
}

TEST_F(Notify, AFacilityFailureIsOnlyLogged) {
  f.fake.notifier.fail = "boom";
  EXPECT_EQ(notify("wa-default", "Anna").text, "null");
  EXPECT_EQ(test::log_messages().back(), "notify::show dispatched (plugin returned Err(boom))");
}
