#include "platform/linux/linux_notifier.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "session_services.h"

namespace orlenta::linux_platform {
namespace {

using test::ChildProcess;

// Notifications through a real server (dunst) on this process's private session bus.
class LinuxNotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::use_private_session_bus();
    if (!dunst_) {
      dunst_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{"dunst"},
          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    }
    ASSERT_TRUE(test::wait_until([] { return test::name_has_owner("org.freedesktop.Notifications"); }));
  }

  // What the server has shown (closing what is on screen moves it into the history).
  static std::string history() {
    auto result = test::run_serving({test::python_with_gi(), test::support_tool("dunst_session.py"), "history"});
    return result.out;
  }

  static inline std::unique_ptr<ChildProcess> dunst_;
};

TEST_F(LinuxNotifierTest, ShowsTitleAndBody) {
  LinuxNotifier notifier;
  EXPECT_TRUE(notifier.authorized());
  EXPECT_EQ(notifier.show("Work: Anna", "See you at 5 — bring the \"draft\""), std::nullopt);
  std::string shown;
  EXPECT_TRUE(test::wait_until([&] {
    shown = history();
    return shown.find(R"("summary": "Work: Anna")") != std::string::npos;
  })) << shown;
  EXPECT_NE(shown.find(R"("text": "Work: Anna\nSee you at 5 \u2014 bring the \"draft\"")"), std::string::npos) << shown;
  EXPECT_NE(shown.find(R"("appname": "Orlenta Archive")"), std::string::npos) << shown;
}

TEST_F(LinuxNotifierTest, MarkupInTitleAndBodyIsShownAsText) {
  LinuxNotifier notifier;
  EXPECT_EQ(notifier.show("Tag <b>x</b> & y", "<b>x</b> & y <i>"), std::nullopt);
  std::string shown;
  EXPECT_TRUE(test::wait_until([&] {
    shown = history();
    return shown.find(R"("summary": "Tag <b>x</b> & y")") != std::string::npos;
  })) << shown;
  EXPECT_NE(shown.find(R"("text": "Tag <b>x</b> & y\n<b>x</b> & y <i>")"), std::string::npos) << shown;
}

// Runs in a fresh process whose private bus has no notification server.
TEST(LinuxNotifierWithoutServer, ReportsTheBusError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::use_private_session_bus();
        LinuxNotifier notifier;
        const auto error = notifier.show("Download complete", "Saved to your Downloads folder.");
        std::fprintf(stderr, "error: %s\n", error ? error->c_str() : "none");
        std::_Exit(!notifier.authorized() && error ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "error: .*ServiceUnknown");
}

}  // namespace
}  // namespace orlenta::linux_platform
