// The one update check: its skip rules, the download-address rule, the phase it leaves and
// the one notification per version.
#include <gtest/gtest.h>

#include <future>

#include "commands/dispatcher.h"
#include "settings/settings.h"
#include "support/file_text.h"
#include "support/thread_limit.h"
#include "updates/update_check.h"
#include "updates/update_triggers.h"
#include "updates/updates_fixture.h"

namespace orlenta {
namespace {

using namespace std::chrono_literals;

struct UpdateCheck : test::UpdatesFixture {
  UpdateCheck() {
    add_window("settings");
    add_window("wa-default");
  }
  // Answers nullopt when the check succeeds, whether or not it found a release, and the failure
  // text otherwise, as the failed-check tests below compare.
  std::optional<std::string> check(bool force = false) { return check_for_update_and_wait(app, force); }
};

// The spacing counts from the last check that ran, forced or not. Trace: a check runs at 0 s; at
// 44 s an unforced check is skipped but a forced one runs; 44 s after that forced check the
// unforced one is skipped again; 1 s later, 45 s after the forced one, it runs, making the third
// check.
TEST_F(UpdateCheck, UnforcedChecksAreSpacedBy45SecondsForcedOnesAreNot) {
  EXPECT_EQ(check(), std::nullopt);
  EXPECT_EQ(script->checks, 1);
  fake.clock.advance(44s);
  EXPECT_EQ(check(), std::nullopt);
  EXPECT_EQ(script->checks, 1) << "44 seconds later the unforced check is skipped";
  EXPECT_EQ(check(true), std::nullopt);
  EXPECT_EQ(script->checks, 2) << "a forced check always runs";
  fake.clock.advance(44s);
  EXPECT_EQ(check(), std::nullopt);
  EXPECT_EQ(script->checks, 2) << "the forced check counts as the last one";
  fake.clock.advance(1s);
  EXPECT_EQ(check(), std::nullopt);
  EXPECT_EQ(script->checks, 3) << "45 seconds later it runs";
}

// A check the pool cannot start (no thread can be made, as under a process limit) ends with
// that failure and frees the check lock: the next check runs.
TEST_F(UpdateCheck, ACheckThePoolRefusesEndsAndTheNextOneRuns) {
  // The child is run as a user of its own so the thread limit binds it alone, and only root can
  // switch users.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the child as a user of its own";
  const auto end = test::run_in_child_with_thread_limit([&]() -> std::string {
    // Waits at most 5 s, so a check that never reports ends as "no outcome" instead of hanging the
    // child; a success (nullopt) reads as "done".
    auto bounded_check = [&] {
      // The promise is held by a shared_ptr that the callback copies, so it stays alive even if
      // the outcome arrives after this lambda has given up and returned.
      auto outcome = std::make_shared<std::promise<CheckOutcome>>();
      auto answer = outcome->get_future();
      check_for_update(app, true, [outcome](const CheckOutcome& o) { outcome->set_value(o); });
      if (answer.wait_for(5s) != std::future_status::ready) return std::string("no outcome");
      return answer.get().value_or("done");
    };
    // With a limit of 1 no worker thread can be made, so the check must fail at once instead of
    // waiting forever with the check lock held.
    test::set_thread_limit(1);
    const std::string refused = bounded_check();
    // 0 lifts the limit; the expected "after 1 check" shows that the refused check never reached
    // the script.
    test::set_thread_limit(0);
    const std::string next = bounded_check();
    return refused + ", then " + next + " after " + std::to_string(script->checks) + " check";
  });
  EXPECT_EQ(end.answer, "no worker thread could be started, then done after 1 check");
}

// Even forced checks are skipped in these three phases, and the 60 s step each round rules out the
// spacing as the reason. The phase stays as set and the settings page is never told.
TEST_F(UpdateCheck, NoCheckRunsWhileADownloadOrInstallIsUnderWay) {
  for (auto phase : {UpdatePhase::Downloading, UpdatePhase::Ready, UpdatePhase::Installing}) {
    set_phase(phase);
    fake.clock.advance(60s);
    EXPECT_EQ(check(true), std::nullopt);
    EXPECT_EQ(script->checks, 0) << phase_name(phase);
    EXPECT_EQ(state().phase, phase);
  }
  EXPECT_EQ(settings_events(), 0);
}

// The first check makes 0.2.0 pending and notified. During the second, the script moves the phase
// to Downloading, so the 0.3.0 it then finds is dropped: the pending release, the notified version
// and the settings event count all stay as the first check left them.
TEST_F(UpdateCheck, AResultIsDroppedWhenADownloadBeganDuringTheCheck) {
  script->release = test::release_of("0.2.0");
  ASSERT_EQ(check(), std::nullopt);
  const int events = settings_events();
  script->release = test::release_of("0.3.0");
  script->during_check = [this] { set_phase(UpdatePhase::Downloading); };
  EXPECT_EQ(check(true), std::nullopt);
  EXPECT_EQ(script->checks, 2);
  EXPECT_EQ(state().phase, UpdatePhase::Downloading);
  EXPECT_EQ(state().pending->version, "0.2.0") << "the download's release stays";
  EXPECT_EQ(state().preferences.notified, "0.2.0");
  EXPECT_EQ(settings_events(), events);
}

// A found release moves the phase to Available and sends one event each to the settings window and
// the account window. A later check that finds nothing returns to Idle, clears the version in the
// status and sends one more settings event, for 2 in all.
TEST_F(UpdateCheck, AFoundReleaseMakesTheStateAvailableAndNothingFoundMakesItIdle) {
  script->release = test::release_of("0.2.0");
  EXPECT_EQ(check(), std::nullopt);
  EXPECT_EQ(state().phase, UpdatePhase::Available);
  EXPECT_EQ(state().pending->timeout, 300s) << "the download gets the long request timeout";
  EXPECT_EQ(update_status(*app.updates, "0.1.1"),
            (Json{{"phase", "available"}, {"current", "0.1.1"}, {"version", "0.2.0"},
                  {"notes", "Notes for 0.2.0"}, {"received", 0}, {"total", nullptr}}));
  EXPECT_EQ(settings_events(), 1);
  EXPECT_EQ(page_events("wa-default"), 1);

  script->release.reset();
  EXPECT_EQ(check(true), std::nullopt);
  EXPECT_EQ(state().phase, UpdatePhase::Idle);
  EXPECT_EQ(update_status(*app.updates, "0.1.1")["version"], nullptr);
  EXPECT_EQ(settings_events(), 2);
}

// A failed check answers its error text, leaves the phase Idle and sends no event, yet sets
// last_check. So an unforced check 10 s later falls inside the 45 s spacing and is skipped,
// leaving the count at 1.
TEST_F(UpdateCheck, AFailedCheckChangesNothingButCountsForTheSpacing) {
  script->check_error = "Could not fetch the update manifest: Couldn't resolve host name";
  EXPECT_EQ(check(), "Could not fetch the update manifest: Couldn't resolve host name");
  EXPECT_EQ(state().phase, UpdatePhase::Idle);
  EXPECT_TRUE(state().last_check);
  EXPECT_EQ(settings_events(), 0);
  fake.clock.advance(10s);
  EXPECT_EQ(check(), std::nullopt);
  EXPECT_EQ(script->checks, 1);
}

// The origin compares scheme, host and port: host case does not matter, and an explicit 443 equals
// the https default. Plain http, another host or port, any user or password part, and a string
// that does not parse are all refused.
TEST_F(UpdateCheck, TheDownloadAddressMustShareTheEndpointsOrigin) {
  const auto endpoint = *Url::parse("https://updates.example.org/latest.json");
  struct Case { const char* url; bool allowed; };
  for (const auto& c : std::vector<Case>{
           {"https://updates.example.org/p/1.tar.gz", true},
           {"https://updates.example.org:443/p.tar.gz", true},
           {"https://UPDATES.example.org/p.tar.gz", true},
           {"https://cdn.example.org/p.tar.gz", false},
           {"http://updates.example.org/p.tar.gz", false},
           {"https://updates.example.org:8443/p.tar.gz", false},
           {"https://user@updates.example.org/p.tar.gz", false},
           {"https://:secret@updates.example.org/p.tar.gz", false},
           {"not a url", false},
       })
    EXPECT_EQ(download_address_allowed(c.url, endpoint), c.allowed) << c.url;

  // A refused address fails the check with its own text, leaves nothing pending and still counts
  // as a check for the spacing.
  script->release = test::release_of("0.2.0", "https://evil.example.net/p.tar.gz");
  EXPECT_EQ(check(), "Unexpected update download address");
  EXPECT_EQ(state().phase, UpdatePhase::Idle);
  EXPECT_FALSE(state().pending);
  EXPECT_TRUE(state().last_check);
  EXPECT_EQ(settings_events(), 0);
}

// Draining the main thread runs what the check queued there before the notifier is inspected. The
// notified version is also written to the notices file. The same version is not shown twice, and
// 0.3.0, found while an account window has focus, is neither shown nor recorded as notified.
TEST_F(UpdateCheck, OneNotificationPerVersionAndOnlyWhenNoWindowHasFocus) {
  script->release = test::release_of("0.2.0");
  check(true);
  fake.main_thread.drain();
  ASSERT_EQ(fake.notifier.shown.size(), 1u);
  EXPECT_EQ(fake.notifier.shown[0].first, "Cadrelle");
  EXPECT_EQ(fake.notifier.shown[0].second, "Version 0.2.0 is available.");
  EXPECT_EQ(test::file_text(notices_path()), R"({"later":"","notified":"0.2.0"})");

  check(true);  // the same version again
  fake.main_thread.drain();
  EXPECT_EQ(fake.notifier.shown.size(), 1u);

  script->release = test::release_of("0.3.0");
  fake.windows.windows["wa-default"].focused = true;
  check(true);
  fake.main_thread.drain();
  EXPECT_EQ(fake.notifier.shown.size(), 1u) << "a focused window shows the card instead";
  EXPECT_EQ(state().preferences.notified, "0.2.0");
  EXPECT_EQ(state().phase, UpdatePhase::Available);
}

// Starts with 0.2.0 snoozed. Each case below shows nothing, but once notifications are turned off
// or the notifier is unauthorized, the version is still recorded as notified, so it is never shown
// later.
TEST_F(UpdateCheck, ASnoozedVersionOrNotificationsOffBringNoNotification) {
  register_updates(Preferences{"0.2.0", ""});
  script->release = test::release_of("0.2.0");
  check(true);
  fake.main_thread.drain();
  EXPECT_TRUE(fake.notifier.shown.empty());

  Settings settings = load_settings();
  settings.notifications = false;
  save_settings(settings);
  script->release = test::release_of("0.3.0");
  check(true);
  fake.main_thread.drain();
  EXPECT_TRUE(fake.notifier.shown.empty());
  EXPECT_EQ(state().preferences.notified, "0.3.0") << "still recorded, so it never comes later";

  fake.notifier.is_authorized = false;
  settings.notifications = true;
  save_settings(settings);
  script->release = test::release_of("0.4.0");
  check(true);
  fake.main_thread.drain();
  EXPECT_TRUE(fake.notifier.shown.empty()) << "no notification server: nothing is asked";
  EXPECT_EQ(state().preferences.notified, "0.4.0");
}

// Holds every check inside the updater until the test lets it go, one at a time.
struct CheckGate {
  // Each caller takes the next ticket and waits until that many checks have been released, so
  // checks leave in the order they entered. The 20 s cap keeps a failing test from hanging.
  void pass() {
    std::unique_lock lock(mutex);
    const int me = ++entered;
    changed.notify_all();
    changed.wait_for(lock, 20s, [&] { return released >= me; });
  }
  // True once at least n checks have entered; false if that does not happen within 10 s.
  bool wait_entered(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return entered >= n; });
  }
  // Lets the next n waiting checks, or checks still to come, pass the gate.
  void release(int n = 1) {
    std::lock_guard lock(mutex);
    released += n;
    changed.notify_all();
  }
  // The mutex guards both counters; changed is signalled on every change to either.
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0, released = 0;
};

// Checks waiting for the check lock, seen through the real dispatcher on a runtime of two.
struct WaitingChecks : UpdateCheck {
  // Every check the script runs now stops in the gate until the test releases it.
  WaitingChecks() {
    script->during_check = [this] { gate.pass(); };
  }
  ~WaitingChecks() override {
    // Every check ends before the record goes.
    gate.release(1000);
    (void)check_for_update_and_wait(app, false);
  }
  // Goes through invoke_handler, the real dispatcher; the answer is taken from the call before the
  // call is moved away.
  std::shared_ptr<test::CallAnswer> dispatch(const std::string& action) {
    Call call = call_from("settings", "update_action", {{"action", action}});
    auto answer = test::answer_of(call);
    invoke_handler(app, app.commands, std::move(call));
    return answer;
  }
  // The same on this thread: once it returns, the check it asked for waits in the queue.
  std::shared_ptr<test::CallAnswer> start(const std::string& action) {
    // Calls the handler directly; a deferred result means its answer comes only when the check it
    // queued is done.
    Call call = call_from("settings", "update_action", {{"action", action}});
    auto answer = test::answer_of(call);
    EXPECT_TRUE(app.commands.find("update_action")->handler(app, call).is_deferred());
    return answer;
  }
  CheckGate gate;
  // Atomic because the outcome callbacks run on the updater's threads, not the test's.
  std::atomic<int> release_checks_done = 0;
};

// Trace: the first trigger stops in the gate, and three more triggers and a forced check wait for
// the lock. The status still answers at once, showing that no runtime thread is blocked. After
// release(3), the first check ends, the forced check runs as the second, and the waiting triggers
// take its result, so the count stays at 2 although the gate would let a third check through.
TEST_F(WaitingChecks, OtherCommandsAnswerAtOnceBehindASlowCheck) {
  trigger_update_check(app);
  ASSERT_TRUE(gate.wait_entered(1)) << "the first check in the updater";
  // Past the 45-second spacing: only the lock keeps the triggers from checks of their own.
  fake.clock.advance(45s);
  for (int i = 0; i < 3; ++i) trigger_update_check(app);
  // The slow check holds a thread of the blocking-work pool, none of the runtime.
  const auto forced = dispatch("check");
  const auto status = dispatch("status");
  ASSERT_TRUE(status->wait(5s)) << "the status while checks wait for the slow one";
  EXPECT_TRUE(status->ok);
  EXPECT_EQ(Json::parse(status->text)["phase"], "idle");
  EXPECT_FALSE(forced->wait(0ms)) << "the forced check waits for the slow one";

  gate.release(3);  // room for a third check, which only a missing lock would start
  ASSERT_TRUE(forced->wait(5s)) << "the forced check's answer";
  EXPECT_TRUE(forced->ok) << forced->text;
  EXPECT_EQ(script->checks, 2) << "the waiting triggers shared the forced check";
}

// The first forced check is held in the gate while five more forced checks and the user's check
// queue behind it. Once the first is released, one more check enters and serves all six waiters:
// the user is answered only after it passes, the total is 2 checks, and all five callbacks have
// run.
TEST_F(WaitingChecks, TheUsersCheckRunsRightAfterTheOneInProgress) {
  check_for_update(app, true, {});
  ASSERT_TRUE(gate.wait_entered(1));
  // Forced checks as from "release" events.
  for (int i = 0; i < 5; ++i)
    check_for_update(app, true, [&](const CheckOutcome&) { ++release_checks_done; });
  const auto user = start("check");

  gate.release();
  ASSERT_TRUE(gate.wait_entered(2));
  EXPECT_FALSE(user->wait(0ms));
  gate.release();
  ASSERT_TRUE(user->wait(5s)) << "the user's check after the one in progress and one more";
  EXPECT_TRUE(user->ok) << user->text;
  EXPECT_EQ(script->checks, 2);
  EXPECT_EQ(release_checks_done, 5) << "each waiting forced check got a check that began after it";
}

}  // namespace
}  // namespace orlenta
