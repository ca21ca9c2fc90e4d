// Launches forwarded to the running application: links become opened links, anything
// else a second launch; both wait for their handler and arrive on the main thread.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gtk_test_support.h"
#include "platform/linux/linux_application.h"
#include "platform/linux/linux_main_thread.h"

namespace orlenta::linux_platform {
namespace {

using test::run_until;

TEST(LinuxApplication, RoutesLaunchesByTheirArgumentsAndKeepsThemForLateHandlers) {
  test::ensure_gtk();
  LinuxMainThread main;
  LinuxApplication app(main, {"/bin/app", "whatsapp://send?phone=9", "--minimized"});
  std::vector<std::vector<std::string>> opened, launches;
  std::vector<bool> on_main;

  // From the listener's thread, before any handler exists.
  std::thread([&] {
    app.deliver_launch({"/bin/app", "--settings"}, "/home");
    app.deliver_launch({"/bin/app", "--settings", "https://wa.me/15551234"}, "/home");
  }).join();
  app.deliver_own_links();
  run_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));

  app.on_second_instance([&](const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    launches.push_back(args);
    on_main.push_back(main.is_main_thread());
    EXPECT_EQ(cwd, "/home");
  });
  app.on_opened_urls([&](const std::vector<std::string>& urls) {
    opened.push_back(urls);
    on_main.push_back(main.is_main_thread());
  });
  EXPECT_EQ(launches, (std::vector<std::vector<std::string>>{{"/bin/app", "--settings"}}));
  EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"https://wa.me/15551234"},
                                                            {"whatsapp://send?phone=9"}}));

  std::thread([&] { app.deliver_launch({"/bin/app"}, "/home"); }).join();
  ASSERT_TRUE(run_until([&] { return launches.size() == 2; }));
  EXPECT_EQ(launches.back(), std::vector<std::string>{"/bin/app"});
  EXPECT_EQ(std::count(on_main.begin(), on_main.end(), false), 0);
}

}  // namespace
}  // namespace orlenta::linux_platform
