/*
 * Tests the use_for_whatsapp_links command from register_link_commands and
 * register_whatsapp_schemes, which registers three URL schemes with the desktop through jobs on
 * the main thread. The fake main thread runs queued jobs only when drained. So the tests run
 * registration on a std::async worker while the test thread drains, clears or ignores the queue to
 * cover success, a closed channel and the timeout.
 */
#include "links/link_commands.h"

#include <gtest/gtest.h>

#include <future>

#include "lock/lock_state.h"
#include "support/app_fixture.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

struct SchemeCommand : AppFixture, ::testing::Test {
  SchemeCommand() { register_link_commands(app.commands); }

  // Returns "" when the handler returns normally, else the CommandError text. It also requires the
  // command to be registered as Async.
  std::string error_from(const std::string& label) {
    const CommandSpec* spec = app.commands.find("use_for_whatsapp_links");
    EXPECT_EQ(spec->mode, CommandMode::Async);
    try {
      spec->handler(app, call_from(label, "use_for_whatsapp_links"));
      return "";
    } catch (const CommandError& e) {
      return e.what();
    }
  }

  // Runs the registration on a worker while this thread plays the main thread.
  std::optional<std::string> register_schemes() {
    // Polls every millisecond. Each drain runs whatever jobs the worker has queued, standing in
    // for the main loop, until the future is ready.
    auto done = std::async(std::launch::async, [this] { return register_whatsapp_schemes(app); });
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) fake.main_thread.drain();
    return done.get();
  }
};

TEST_F(SchemeCommand, RefusalsComeBeforeAnyRegistration) {
  // Refusals follow a fixed order: a non-settings caller first, then the lock, then the install
  // tree. No scheme may be registered before any of them.
  EXPECT_EQ(error_from("archive"), "Settings window required");
  EXPECT_EQ(error_from("wa-default"), "Settings window required");
  app.lock = std::make_unique<LockState>(false);
  // With LockState(false) the answer is "locked". With true the check passes on to the
  // install-tree test.
  EXPECT_EQ(error_from("settings"), "locked");
  app.lock = std::make_unique<LockState>(true);
  // The test executable lies in no install tree.
  EXPECT_EQ(error_from("settings"), "Install the app in Applications first");
  EXPECT_TRUE(fake.workspace.schemes.empty());
}

TEST_F(SchemeCommand, RegistersTheThreeSchemesInOrderOnTheMainThread) {
  EXPECT_EQ(register_schemes(), std::nullopt);
  EXPECT_EQ(fake.workspace.schemes, (std::vector<std::string>{"whatsapp", "whatsapp-consumer", "whatsapp-smb"}));
}

TEST_F(SchemeCommand, TheFirstRefusedSchemeEndsTheRegistration) {
  // The second scheme fails: the first is recorded, the refused one is recorded as attempted, and
  // the third is never tried.
  fake.workspace.scheme_errors["whatsapp-consumer"] = "the desktop refused";
  EXPECT_EQ(register_schemes(), "the desktop refused");
  EXPECT_EQ(fake.workspace.schemes, (std::vector<std::string>{"whatsapp", "whatsapp-consumer"}));
}

TEST_F(SchemeCommand, AJobDroppedUnrunAnswersChannelClosed) {
  auto done = std::async(std::launch::async, [this] { return register_whatsapp_schemes(app); });
  while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    // The fake's mutex is held while clearing, so a job the worker is pushing at that moment is
    // not lost mid-clear.
    std::lock_guard g(fake.main_thread.mutex);
    fake.main_thread.tasks.clear();  // the main loop ended before running them
  }
  EXPECT_EQ(done.get(), "channel closed");
  EXPECT_TRUE(fake.workspace.schemes.empty());
}

// A main thread that never comes to the jobs must not hold the runtime's worker for good.
TEST_F(SchemeCommand, AMainThreadThatDoesNotAnswerEndsTheWaitInTime) {
  const auto start = std::chrono::steady_clock::now();
  auto done = std::async(std::launch::async, [this] { return register_whatsapp_schemes(app); });
  // Allows kRegistrationWait plus five seconds of slack before deciding the worker hangs.
  ASSERT_EQ(done.wait_for(kRegistrationWait + std::chrono::seconds(5)), std::future_status::ready)
      << "the worker still waits for the main thread";
  EXPECT_EQ(done.get(), kRegistrationTimeoutText);
  EXPECT_GE(std::chrono::steady_clock::now() - start, kRegistrationWait);
  EXPECT_TRUE(fake.workspace.schemes.empty());
}

}  // namespace
