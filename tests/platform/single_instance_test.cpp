// The single-instance lock and socket, the launch message, and link arguments.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/linux/launch_arguments.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/window_state.h"
#include "support/temp_home.h"

namespace orlenta::linux_platform {
namespace {

TEST(SingleInstance, SecondClaimForwardsItsLaunchToTheFirst) {
  test::TempHome home;
  auto first = SingleInstance::claim(home.data_dir());
  ASSERT_TRUE(first);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> got_args;
  std::string got_cwd;
  first->listen([&](std::vector<std::string> args, std::string cwd) {
    std::lock_guard g(m);
    got_args = std::move(args);
    got_cwd = std::move(cwd);
    cv.notify_all();
  });
  EXPECT_FALSE(SingleInstance::claim(home.data_dir()));
  auto second = SingleInstance::claim_or_forward(home.data_dir(), "/work dir",
                                                 {"/bin/app", "--settings", "", "ünï"},
                                                 std::chrono::seconds(5));
  EXPECT_FALSE(second);  // forwarded
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !got_args.empty(); }));
  EXPECT_EQ(got_args, (std::vector<std::string>{"/bin/app", "--settings", "", "ünï"}));
  EXPECT_EQ(got_cwd, "/work dir");
}

TEST(SingleInstance, FolderIsFreeAgainWhenTheHolderEnds) {
  test::TempHome home;
  { auto first = SingleInstance::claim(home.data_dir()); ASSERT_TRUE(first); }
  EXPECT_TRUE(SingleInstance::claim(home.data_dir()));
  EXPECT_FALSE(SingleInstance::forward(home.data_dir(), "/", {"x"}));
}

TEST(SingleInstance, LongFoldersUseAnAbstractSocketName) {
  std::string deep = "/tmp/" + std::string(150, 'd');
  EXPECT_EQ(SingleInstance::socket_address(deep).front(), '\0');
  EXPECT_EQ(SingleInstance::socket_address("/tmp/short"), "/tmp/short/.instance.sock");
}

TEST(LaunchArguments, LinksAreTheWhatsAppSchemesAndWebAddresses) {
  std::vector<std::string> args{"/bin/app",        "--settings", "whatsapp://send?phone=1",
                                "WhatsApp-SMB:x", "https://wa.me/1", "http://x", "file:///etc/passwd",
                                "whatsapp",       "whatsapp-consumer:y"};
  EXPECT_EQ(link_arguments(args),
            (std::vector<std::string>{"whatsapp://send?phone=1", "WhatsApp-SMB:x", "https://wa.me/1",
                                      "http://x", "whatsapp-consumer:y"}));
  EXPECT_TRUE(link_arguments({"https://ignored-program-path"}).empty());
}

TEST(LaunchArguments, MessageRoundTripsAndRejectsTruncation) {
  std::string cwd;
  std::vector<std::string> args;
  ASSERT_TRUE(decode_launch(encode_launch("/home/u", {"/bin/app", "", "a b"}), cwd, args));
  EXPECT_EQ(cwd, "/home/u");
  EXPECT_EQ(args, (std::vector<std::string>{"/bin/app", "", "a b"}));
  EXPECT_FALSE(decode_launch("", cwd, args));
  EXPECT_FALSE(decode_launch(std::string("/home\0/bin/ap", 13), cwd, args));
}

TEST(WindowState, KeepsGeometryButNotVisibilityAndSurvivesBadFiles) {
  test::TempHome home;
  const auto file = home.data_dir() / ".window-state.json";
  {
    WindowStateFile state(file);
    WindowGeometry g;
    g.width = 900;
    g.height = 700;
    g.x = 10;
    g.y = 20;
    g.maximized = true;
    g.decorated = false;
    state.put("wa-default", g);
    state.put("broken", WindowGeometry{});  // no size: not kept
    state.save();
  }
  WindowStateFile again(file);
  auto g = again.get("wa-default");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 900);
  EXPECT_EQ(g->x, 10);
  EXPECT_EQ(g->y, 20);
  EXPECT_TRUE(g->maximized);
  EXPECT_FALSE(g->decorated);
  EXPECT_FALSE(g->fullscreen);
  EXPECT_FALSE(again.get("broken"));

  for (const char* bad : {"", "not json", "[]", R"({"a": 5, "b": {"width": "x"}})"}) {
    std::filesystem::create_directories(file.parent_path());
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fputs(bad, f);
    std::fclose(f);
    WindowStateFile state(file);
    EXPECT_FALSE(state.get("a"));
    EXPECT_FALSE(state.get("b"));
  }
}

}  // namespace
}  // namespace orlenta::linux_platform
