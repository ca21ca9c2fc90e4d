// Window operations, close requests and the per-store web data folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/linux/linux_main_thread.h"
#include "platform/linux/linux_windows.h"
#include "platform/gtk_test_support.h"
#include "platform/loopback_server.h"
#include "support/temp_home.h"

namespace orlenta::linux_platform {
namespace {

using platform::WindowEventKind;
using test::run_until;

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_gtk();
    windows_ = std::make_unique<LinuxWindows>(main_, LinuxWindows::Options{home_.data_dir(), {}, nullptr});
    windows_->set_on_last_window_destroyed([this] { ++last_window_gone_; });
  }
  platform::WindowSpec spec(const std::string& label, bool visible = true) {
    platform::WindowSpec s;
    s.label = label;
    s.url = "about:blank";
    s.title = label;
    s.visible = visible;
    return s;
  }

  test::TempHome home_;
  LinuxMainThread main_;
  std::unique_ptr<LinuxWindows> windows_;
  int last_window_gone_ = 0;
};

TEST_F(WindowsTest, RegistryAndVisibility) {
  windows_->create(spec("settings", false));
  EXPECT_TRUE(windows_->exists("settings"));
  EXPECT_FALSE(windows_->is_visible("settings"));
  windows_->show("settings");
  EXPECT_TRUE(windows_->is_visible("settings"));
  windows_->hide("settings");
  EXPECT_FALSE(windows_->is_visible("settings"));
  windows_->set_title("settings", "New title");
  EXPECT_STREQ(gtk_window_get_title(windows_->gtk_window("settings")), "New title");
  EXPECT_THROW(windows_->create(spec("settings")), platform::WindowError);
  EXPECT_THROW(windows_->show("nope"), platform::WindowError);
  EXPECT_EQ(windows_->labels(), std::vector<std::string>{"settings"});
}

TEST_F(WindowsTest, CloseRequestsMayBeRefusedAndTheLastWindowEndsTheApplication) {
  windows_->create(spec("wa-default"));
  windows_->create(spec("settings"));
  bool allow = false;
  std::vector<WindowEventKind> events;
  windows_->on_close_requested("wa-default", [&](const std::string&) { return allow; });
  windows_->on_event("wa-default", [&](const platform::WindowEvent& e) { events.push_back(e.kind); });

  gtk_window_close(windows_->gtk_window("wa-default"));
  run_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
  EXPECT_TRUE(windows_->exists("wa-default"));  // refused

  allow = true;
  gtk_window_close(windows_->gtk_window("wa-default"));
  ASSERT_TRUE(run_until([&] { return !windows_->exists("wa-default"); }));
  EXPECT_EQ(std::count(events.begin(), events.end(), WindowEventKind::Destroyed), 1);
  EXPECT_EQ(events.back(), WindowEventKind::Destroyed);
  EXPECT_EQ(last_window_gone_, 0);

  windows_->destroy("settings");  // no close request
  EXPECT_FALSE(windows_->exists("settings"));
  EXPECT_EQ(last_window_gone_, 1);
}

TEST_F(WindowsTest, EachAccountStoreKeepsItsCookiesInItsOwnFolder) {
  test::LoopbackServer server;
  server.add("/login", {"<p>in</p>", {{"Set-Cookie", "session=1; Max-Age=86400; Path=/"}}});
  auto account = spec("wa-acct-1");
  account.url = server.url("/login");
  account.data_store_id = "0123456789abcdef0123456789abcdef";
  windows_->create(account);
  auto other = spec("wa-default");
  other.url = server.url("/login");
  windows_->create(other);
  const auto store = home_.data_dir() / "webdata" / "0123456789abcdef0123456789abcdef";
  const auto fallback = home_.data_dir() / "webdata" / "default";
  EXPECT_TRUE(run_until([&] {
    return std::filesystem::exists(store / "cookies.sqlite") &&
           std::filesystem::exists(fallback / "cookies.sqlite");
  }));
}

TEST_F(WindowsTest, StoreIdentifiersCannotLeaveTheWebDataFolder) {
  const auto data = home_.data_dir();
  EXPECT_EQ(WebContexts::store_folder(data, std::nullopt), data / "webdata" / "default");
  EXPECT_EQ(WebContexts::store_folder(data, "abc"), data / "webdata" / "abc");
  EXPECT_EQ(WebContexts::store_folder(data, "../x"), data / "webdata" / "default");
  EXPECT_EQ(WebContexts::store_folder(data, ".."), data / "webdata" / "default");
}

}  // namespace
}  // namespace orlenta::linux_platform
