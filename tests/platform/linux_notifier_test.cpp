/*
 * Tests the desktop notifier against a real dunst server on a private session bus, against a bus
 * with no server, and against a server that takes calls but never replies. Answers arrive on the
 * notifier's thread, so Awaited hands each one to the test thread through a shared promise. The
 * no-server and silent-server tests run in EXPECT_EXIT child processes, so each has a fresh bus of
 * its own, and the verdict travels back as the exit code plus one stderr line. What was shown is
 * read back from dunst's history through a helper script.
 */
#include "linux/linux_notifier.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <set>

#include "core/app.h"
#include "log/diagnostic_log.h"
#include "log/log_file_reader.h"
#include "notifications/notifications.h"
#include "session_services.h"
#include "support/fake_platform.h"
#include "support/temp_home.h"

namespace orlenta::linux_platform {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using Failure = std::optional<std::string>;

// One notifier answer, awaited on the test's thread (answers arrive on the notifier's).
class Awaited {
 public:
  // The callback holds its own copy of the shared promise, so an answer that arrives late still
  // has somewhere to go; it may be called only once, because a second set_value throws.
  platform::Notifier::Answer answer() {
    return [promise = promise_](const Failure& failure) { promise->set_value(failure); };
  }
  // With the default zero wait this is a poll that does not block.
  bool arrived(std::chrono::milliseconds within = 0ms) const {
    return future_.wait_for(within) == std::future_status::ready;
  }
  // The answer, or "no answer" when none came within 15 s.
  Failure get() { return arrived(15s) ? future_.get() : Failure("no answer"); }

 private:
  // A shared_future lets arrived() run as const and be asked repeatedly before get().
  std::shared_ptr<std::promise<Failure>> promise_ = std::make_shared<std::promise<Failure>>();
  std::shared_future<Failure> future_ = promise_->get_future().share();
};

// Notifications through a real server (dunst) on this process's private session bus.
class LinuxNotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::use_private_session_bus();
    // dunst is started once per process and kept in a static, so later suites reuse it.
    if (!dunst_) {
      dunst_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{"dunst"},
          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    }
    // The tests start only once the server owns the notification name on the bus.
    ASSERT_TRUE(test::wait_until([] { return test::name_has_owner("org.freedesktop.Notifications"); }));
  }

  // What the server has shown (closing what is on screen moves it into the history).
  static std::string history() {
    // Returns the helper script's standard output.
    auto result = test::run_serving({test::python_with_gi(), test::support_tool("dunst_session.py"), "history"});
    return result.out;
  }

  static inline std::unique_ptr<ChildProcess> dunst_;
};

TEST_F(LinuxNotifierTest, ShowsTitleAndBody) {
  LinuxNotifier notifier;
  auto authorized = std::make_shared<std::promise<void>>();
  notifier.when_authorized([authorized] { authorized->set_value(); });
  Awaited answer;
  notifier.show("Work: Anna", "See you at 5 — bring the \"draft\"", answer.answer());
  EXPECT_EQ(answer.get(), std::nullopt);
  // Authorization fires once the server has answered.
  EXPECT_EQ(authorized->get_future().wait_for(15s), std::future_status::ready);
  std::string shown;
  EXPECT_TRUE(test::wait_until([&] {
    shown = history();
    return shown.find(R"("summary": "Work: Anna")") != std::string::npos;
  })) << shown;
  // The history's text field joins title and body with a newline.
  EXPECT_NE(shown.find(R"("text": "Work: Anna\nSee you at 5 \u2014 bring the \"draft\"")"), std::string::npos) << shown;
  EXPECT_NE(shown.find(R"("appname": "Orlenta Archive")"), std::string::npos) << shown;
}

TEST_F(LinuxNotifierTest, MarkupInTitleAndBodyIsShownAsText) {
  LinuxNotifier notifier;
  Awaited answer;
  // The tags and ampersands must appear literally in the history.
  notifier.show("Tag <b>x</b> & y", "<b>x</b> & y <i>", answer.answer());
  EXPECT_EQ(answer.get(), std::nullopt);
  std::string shown;
  EXPECT_TRUE(test::wait_until([&] {
    shown = history();
    return shown.find(R"("summary": "Tag <b>x</b> & y")") != std::string::npos;
  })) << shown;
  EXPECT_NE(shown.find(R"("text": "Tag <b>x</b> & y\n<b>x</b> & y <i>")"), std::string::npos) << shown;
}

// Runs in a fresh process whose private bus has no notification server.
TEST(LinuxNotifierWithoutServer, ReportsTheBusErrorAndIsNotAuthorized) {
  // The thread-safe style re-runs the binary for this test alone, so the child starts without this
  // process's bus or dunst.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only when it was not authorized and did get an error, and its stderr
  // line must name ServiceUnknown.
  EXPECT_EXIT(
      {
        test::use_private_session_bus();
        LinuxNotifier notifier;
        bool authorized = false;
        notifier.when_authorized([&] { authorized = true; });
        Awaited answer;  // asked after the authorization, so it answers after it too
        notifier.show("Download complete", "Saved to your Downloads folder.", answer.answer());
        const Failure error = answer.get();
        std::fprintf(stderr, "error: %s\n", error ? error->c_str() : "none");
        std::_Exit(!authorized && error ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "error: .*ServiceUnknown");
}

// A notification server that takes every call and never answers, alone on a fresh
// process's private bus; `check` answers what went wrong, "" when nothing did.
void with_silent_server(const std::function<std::string(ChildProcess& server)>& check) {
  // Meant to run inside a death-test child.
  test::use_private_session_bus();
  ChildProcess server({test::python_with_gi(), test::support_tool("silent_notification_server.py")},
                      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  // The check runs only after the server prints "ready".
  std::string failed = server.read_line() == "ready" ? check(server) : "the silent server did not start";
  std::fprintf(stderr, "result: %s\n", failed.empty() ? "ok" : failed.c_str());
  std::fflush(stderr);
  // _Exit skips destructors and exit handlers, so the exit code is exactly this verdict.
  std::_Exit(failed.empty() ? 0 : 1);
}

TEST(LinuxNotifierWithSilentServer, PostReturnsAtOnceAndTheNoticeIsDroppedAfterTheBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(with_silent_server([](ChildProcess& server) -> std::string {
                test::TempHome home;
                test::FakePlatform fake;
                // The 300 ms bound is the one named in the expected log line below.
                LinuxNotifier notifier(300ms);
                // Every service is a fake except the notifier under test.
                platform::Platform platform{fake.main_thread, fake.windows,    fake.tray,       notifier,
                                            fake.shortcut,    fake.autostart,  fake.keyring,    fake.biometrics,
                                            fake.idle_clock,  fake.workspace,  fake.application, fake.clock};
                Runtime runtime(1);
                BlockingPool blocking;
                App app(platform, runtime, blocking);
                reset_log();
                bool authorized = false;
                notifier.when_authorized([&] { authorized = true; });
                show_notification(app, "Anna", "hi");
                // Returned while the server still holds the call: nothing is answered yet.
                if (!test::log_messages().empty()) return "answered before returning: " + test::log_text();
                const std::string dropped =
                    "notify::show dispatched (plugin returned Err(the notice was dropped: no answer from the "
                    "notification server within 300 ms))";
                if (!test::wait_until([&] { return test::log_messages() == std::vector<std::string>{dropped}; }))
                  return "log: " + test::log_text();
                if (authorized) return "authorized by a server that never answered";
                // The silent server prints a line for each call it receives; a set is used because
                // the two calls may come in either order.
                std::set<std::string> asked{server.read_line(), server.read_line()};
                if (asked != std::set<std::string>{"GetCapabilities", "GetServerInformation"})
                  return "the server was asked something else";
                return "";
              }),
              ::testing::ExitedWithCode(0), "result: ok");
}

TEST(LinuxNotifierWithSilentServer, NoticesBeyondTheWaitingBoundAndAtQuitAreDropped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(with_silent_server([](ChildProcess&) -> std::string {
                // One notice more than the waiting bound allows; that last one must be dropped at
                // once.
                std::vector<Awaited> answers(LinuxNotifier::kMostWaiting + 1);
                {
                  LinuxNotifier notifier(60s);
                  for (Awaited& answer : answers) notifier.show("Anna", "hi", answer.answer());
                  // get waits up to 15 s; the extra notice must be answered long before the 60 s
                  // bound.
                  const Failure extra = answers.back().get();
                  if (extra != "the notice was dropped: too many notices wait for the notification server")
                    return "the extra notice: " + extra.value_or("shown");
                  for (std::size_t i = 0; i + 1 < answers.size(); ++i)
                    if (answers[i].arrived()) return "notice " + std::to_string(i) + " answered while waiting";
                }  // quitting cancels what still waits, without waiting for the bound
                // Once the notifier is gone, every notice that was waiting must already have its
                // answer.
                for (Awaited& answer : answers)
                  if (!answer.arrived())
                    return "a waiting notice was not answered at quit";
                const Failure first = answers.front().get();
                return first == "the notice was dropped: the application is quitting" ? "" : first.value_or("shown");
              }),
              ::testing::ExitedWithCode(0), "result: ok");
}

}  // namespace
}  // namespace orlenta::linux_platform
