// Launches forwarded to the running application: links become opened links, anything
// else a second launch; both wait for their handler and arrive on the main thread.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/gtk_test_support.h"
#include "linux/linux_application.h"
#include "linux/linux_main_thread.h"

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

namespace orlenta::linux_platform {
namespace {

// Run only as the child of the test below: the first image restarts itself, the second
// records the arguments it was given.
TEST(RestartProbe, RestartsOnceThenRecordsItsArguments) {
  const char* marker = std::getenv("ORLENTA_RESTART_MARKER");
  if (!marker) GTEST_SKIP() << "runs as a child of LinuxApplication.RestartRunsTheSameExecutableWithTheSameArguments";
  if (!std::getenv("ORLENTA_RESTARTED")) {
    ::setenv("ORLENTA_RESTARTED", "1", 1);
    LinuxMainThread main;
    std::ifstream cmdline("/proc/self/cmdline");
    std::vector<std::string> args;
    for (std::string a; std::getline(cmdline, a, '\0');) args.push_back(a);
    LinuxApplication app(main, args);
    app.set_before_exit([&] { std::ofstream(std::string(marker) + ".saved") << "saved"; });
    app.restart();
    FAIL() << "restart returned";
  }
  std::ifstream cmdline("/proc/self/cmdline");
  std::ofstream out(marker);
  out << cmdline.rdbuf();
}

TEST(LinuxApplication, RestartRunsTheSameExecutableWithTheSameArguments) {
  char tmpl[] = "/tmp/orlenta-restart-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string marker = dir + "/marker";
  const std::string filter = "--gtest_filter=RestartProbe.*";
  const std::string extra = "--extra argument";
  pid_t child = ::fork();
  if (child == 0) {
    ::setenv("ORLENTA_RESTART_MARKER", marker.c_str(), 1);
    ::unsetenv("ORLENTA_RESTARTED");
    ::execl("/proc/self/exe", "platform_tests", filter.c_str(), extra.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(marker);
  std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(recorded, std::string("platform_tests\0", 15) + filter + '\0' + extra + '\0');
  EXPECT_TRUE(std::filesystem::exists(marker + ".saved"));  // window state is written first
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orlenta::linux_platform
