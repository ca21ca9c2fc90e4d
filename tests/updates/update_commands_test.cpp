// update_action from the settings page and update_notice from the update card.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/file_text.h"
#include "util/atomic_file.h"
#include "updates/download_progress.h"
#include "updates/update_check.h"
#include "updates/updates_fixture.h"

namespace orlenta {
namespace {

using namespace std::chrono_literals;

// Two windows are open: the settings window, which may use update_action, and an account window,
// which may not.
struct UpdateAction : test::UpdatesFixture {
  UpdateAction() {
    add_window("settings", true);
    add_window("wa-default");
  }
  Json action(const std::string& name, const std::string& label = "settings") {
    return run(label, "update_action", {{"action", name}});
  }
  std::string action_error(const std::string& name, const std::string& label = "settings") {
    return error(label, "update_action", {{"action", name}});
  }
  // Forced, so the 45 s spacing never skips it, and the check must succeed.
  void make_available(const std::string& version = "0.2.0") {
    script->release = test::release_of(version);
    ASSERT_EQ(check_for_update_and_wait(app, true), std::nullopt);
  }
};

// The window is checked before the lock: a locked account window still gets "Forbidden", while the
// settings window gets "locked". An unknown action is refused by argument parsing, which lists the
// four accepted actions. Without an updater, every action reports the missing channel.
TEST_F(UpdateAction, RefusesOtherWindowsTheLockAndAMissingChannel) {
  EXPECT_EQ(action_error("status", "archive"), "Forbidden");
  app.lock->set_unlocked(false);
  EXPECT_EQ(action_error("status", "wa-default"), "Forbidden");
  EXPECT_EQ(action_error("status"), "locked");
  app.lock->set_unlocked(true);
  EXPECT_EQ(action_error("reinstall"),
            "invalid args `action` for command `update_action`: unknown variant `reinstall`, "
            "expected one of `status`, `check`, `download`, `install`");
  app.updates.reset();
  EXPECT_EQ(action_error("status"), "No update channel configured");
}

// Trace: download and install are refused while idle. A check makes 0.2.0 available, and the
// download reaches ready with 30 of 30 bytes, sending at least three settings events. A check 60 s
// later does not run while ready, so the count stays 1. The install receives the 30 downloaded
// bytes, restarts once, sets the phase to Installing and takes the package.
TEST_F(UpdateAction, WalksThePhasesFromCheckToInstallAndRestart) {
  EXPECT_EQ(action("status")["phase"], "idle");
  EXPECT_EQ(action_error("download"), "No update available to download");
  EXPECT_EQ(action_error("install"), "Download the update first");

  script->release = test::release_of("0.2.0");
  EXPECT_EQ(action("check")["phase"], "available");
  const int before = settings_events();
  const Json ready = action("download");
  EXPECT_EQ(ready["phase"], "ready");
  EXPECT_EQ(ready["received"], 30);
  EXPECT_EQ(ready["total"], 30);
  EXPECT_GE(settings_events() - before, 3) << "start, progress and end";
  EXPECT_EQ(action_error("download"), "No update available to download");

  fake.clock.advance(60s);
  EXPECT_EQ(action("check")["phase"], "ready") << "a check while ready changes nothing";
  EXPECT_EQ(script->checks, 1);

  action("install");
  EXPECT_EQ(script->installs, 1);
  EXPECT_EQ(script->installed, std::string(30, 'x'));
  EXPECT_EQ(fake.application.restarts, 1);
  EXPECT_EQ(state().phase, UpdatePhase::Installing);
  EXPECT_FALSE(state().package) << "the install took the package";
}

// A failed download returns to Available with no package. A retry whose size was never announced
// reports a null total but still 30 bytes received. A failed install also returns to Available,
// drops the package and never restarts, so the next install asks for a new download.
TEST_F(UpdateAction, AFailedDownloadOrInstallReturnsToAvailable) {
  make_available();
  script->download_error = "Download request failed with status: 404 Not Found";
  EXPECT_EQ(action_error("download"), "Download request failed with status: 404 Not Found");
  EXPECT_EQ(state().phase, UpdatePhase::Available);
  EXPECT_FALSE(state().package);

  script->download_error.reset();
  script->announced.reset();
  const Json ready = action("download");
  EXPECT_EQ(ready["total"], nullptr) << "no announced size";
  EXPECT_EQ(ready["received"], 30);

  script->install_error = "Cannot install the update: /opt/app is not writable for this user";
  EXPECT_EQ(action_error("install"), "Cannot install the update: /opt/app is not writable for this user");
  EXPECT_EQ(state().phase, UpdatePhase::Available);
  EXPECT_EQ(action_error("install"), "Download the update first") << "the package is gone";
  EXPECT_EQ(fake.application.restarts, 0);
}

// The 100 ms window restarts at each event let through, so a second call at the same instant is
// held back.
TEST(ProgressThrottle, LetsOneEventThroughPer100Milliseconds) {
  test::FakeClock clock;
  ProgressThrottle throttle(clock);
  EXPECT_TRUE(throttle.due()) << "the first progress always shows";
  clock.mono += 99ms;
  EXPECT_FALSE(throttle.due());
  clock.mono += 1ms;
  EXPECT_TRUE(throttle.due());
  EXPECT_FALSE(throttle.due());
}

// Account windows for two accounts, wa-default given true, with 0.2.0 already found by a forced
// check.
struct UpdateNotice : test::UpdatesFixture {
  UpdateNotice() {
    add_window("wa-default", true);
    add_window("wa-work");
    script->release = test::release_of("0.2.0");
    EXPECT_EQ(check_for_update_and_wait(app, true), std::nullopt);
  }
  Json notice(const std::string& action, Json version = nullptr,
              const std::string& label = "wa-default") {
    return run(label, "update_notice", {{"action", action}, {"version", version}});
  }
};

// Only wa-default, while unlocked, reads the version; other account windows and the settings
// window read null. In the phase table, Downloading and Installing hide the card, while Ready and
// Available show it.
TEST_F(UpdateNotice, OnlyTheActiveUnlockedAccountWindowLearnsTheVersion) {
  EXPECT_EQ(notice("read"), "0.2.0");
  EXPECT_EQ(notice("read", nullptr, "wa-work"), nullptr) << "not the active account window";
  EXPECT_EQ(notice("read", nullptr, "settings"), nullptr);
  app.lock->set_unlocked(false);
  EXPECT_EQ(notice("read"), nullptr);
  app.lock->set_unlocked(true);
  for (auto [phase, shown] : std::vector<std::pair<UpdatePhase, bool>>{
           {UpdatePhase::Downloading, false}, {UpdatePhase::Ready, true},
           {UpdatePhase::Installing, false}, {UpdatePhase::Available, true}}) {
    set_phase(phase);
    EXPECT_EQ(notice("read"), shown ? Json("0.2.0") : Json(nullptr)) << phase_name(phase);
  }
}

// A snooze takes effect only for the version now offered and only from the focused window; either
// mismatch answers null and changes nothing. The accepted snooze tells every account window,
// including wa-work, and is written to a notices file readable only by its owner (0600).
TEST_F(UpdateNotice, LaterSnoozesTheShownVersionInTheFile) {
  EXPECT_EQ(notice("later", "0.1.9"), nullptr);
  EXPECT_EQ(notice("read"), "0.2.0") << "a stale card snoozes nothing";
  fake.windows.windows["wa-default"].focused = false;
  EXPECT_EQ(notice("later", "0.2.0"), nullptr);
  EXPECT_EQ(notice("read"), "0.2.0") << "an unfocused window snoozes nothing";

  fake.windows.windows["wa-default"].focused = true;
  const int before = page_events("wa-work");
  EXPECT_EQ(notice("later", "0.2.0"), nullptr);
  EXPECT_EQ(notice("read"), nullptr);
  EXPECT_EQ(page_events("wa-work"), before + 1) << "every card is told";
  // The check found the release while this window had focus, so nothing was notified.
  EXPECT_EQ(test::file_text(notices_path()), R"({"later":"0.2.0","notified":""})");
  struct stat st{};
  ASSERT_EQ(::stat(notices_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The notices path lies under a regular file, so the write fails with that OS error; the snooze
// still applies until the app exits.
TEST_F(UpdateNotice, ALaterThatCannotBeSavedAnswersTheErrorAndHoldsInMemory) {
  const auto blocker = home.root() / "blocker";
  write_file_atomically(blocker, "a file where the folder should be");
  register_updates({}, blocker / "update-notices.json");
  ASSERT_EQ(check_for_update_and_wait(app, true), std::nullopt);
  EXPECT_EQ(error("wa-default", "update_notice", {{"action", "later"}, {"version", "0.2.0"}}),
            "Not a directory (os error 20)");
  EXPECT_EQ(notice("read"), nullptr) << "the snooze holds for this run";
}

// The settings window is made on the main thread, so that thread is drained before the window is
// looked up.
TEST_F(UpdateNotice, OpenShowsTheSettingsAtTheUpdateSection) {
  EXPECT_EQ(notice("open", "0.2.0"), nullptr);
  fake.main_thread.drain();
  ASSERT_TRUE(fake.windows.exists("settings"));
  EXPECT_EQ(fake.windows.windows["settings"].spec.url, "app://localhost/index.html#updates");
  EXPECT_EQ(notice("read"), "0.2.0") << "open snoozes nothing";
}

}  // namespace
}  // namespace orlenta
