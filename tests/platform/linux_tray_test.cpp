/*
 * Tests the tray icon as a StatusNotifier host sees it, against a fake watcher on a private
 * session bus. The sni_probe.py script reads properties, the menu layout and entry ids, and sends
 * clicks and activation. Its output is polled because the item registers and updates
 * asynchronously. Further tests cover creation failing on missing icon files, calls on unknown
 * ids, and running with no watcher in a death-test child process.
 */
#include "linux/linux_tray.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <regex>

#include "session_services.h"

namespace orlenta::linux_platform {
namespace {

using platform::TrayIconImage;
using platform::TrayMenuItem;
using test::ChildProcess;
using test::run_serving;
using test::wait_until;

// STAGE_DIR is pasted in as a string literal, and this folder is what the probe must see as
// IconThemePath.
const char* kIconsDir = STAGE_DIR "/share/orlenta-archive/icons";

class LinuxTrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::use_private_session_bus();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  }

  // Taken by value, so the caller's vector is not changed: the interpreter and the probe script
  // are put in front of the probe's own arguments.
  std::vector<std::string> probe(std::vector<std::string> args) {
    args.insert(args.begin(), {test::python_with_gi(), test::support_tool("sni_probe.py")});
    return args;
  }

  // Starts the fake watcher (once per process) and waits until it owns its name.
  void start_watcher() {
    // Static, so one watcher serves every test in the process; it is started on first use and
    // never restarted.
    static std::unique_ptr<ChildProcess> watcher;
    if (!watcher)
      watcher = std::make_unique<ChildProcess>(
          std::vector<std::string>{test::python_with_gi(), test::support_tool("sni_watcher.py")},
          G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
    ASSERT_TRUE(wait_until([] { return test::name_has_owner("org.kde.StatusNotifierWatcher"); }));
  }

  // Waits until the probe's answer contains `needle` (the item registers and updates
  // asynchronously); answers the last output.
  std::string probe_until(const std::vector<std::string>& args, const std::string& needle) {
    // Holds stdout followed by stderr from the latest probe run, so a failing check can print what
    // the host last saw.
    std::string last;
    // The timeout result is ignored: callers test the returned text instead, which puts the output
    // in their failure message.
    wait_until([&] {
      auto result = run_serving(probe(args));
      last = result.out + result.err;
      return result.status == 0 && result.out.find(needle) != std::string::npos;
    });
    return last;
  }
};

TEST_F(LinuxTrayTest, ShowsTitleLabelTooltipAndMenuToTheWatcher) {
  start_watcher();
  std::vector<std::string> chosen;
  int clicks = 0;
  LinuxTray tray(kIconsDir);
  tray.create("main-tray", TrayIconImage::Normal, "WhatsApp",
              [&](const std::string& id) { chosen.push_back(id); }, [&] { ++clicks; });
  ASSERT_TRUE(tray.exists("main-tray"));
  EXPECT_FALSE(tray.exists("other"));
  // {"", "", true} is a separator; the probe lists it as "-".
  tray.set_menu("main-tray", {{"acct:default", "WhatsApp (2)"},
                              {"acct:acct-1", "Work_Phone"},
                              {"", "", true},
                              {"settings", "Settings"},
                              {"quit", "Quit"}});
  tray.set_title("main-tray", "2");
  tray.set_tooltip("main-tray", "2 unread — WhatsApp");
  tray.set_icon("main-tray", TrayIconImage::Unread);

  // The label is the awaited marker; the other properties are checked in the same output.
  const std::string props = probe_until({"props"}, "\"XAyatanaLabel\": \"2\"");
  EXPECT_NE(props.find("\"Title\": \"2\""), std::string::npos) << props;
  EXPECT_NE(props.find("\"IconName\": \"tray-unread\""), std::string::npos) << props;
  EXPECT_NE(props.find(std::string("\"IconThemePath\": \"") + kIconsDir), std::string::npos) << props;
  EXPECT_NE(props.find("\"ToolTip\": \"2 unread \\u2014 WhatsApp\""), std::string::npos) << props;

  // A host that asks for the one property gets the same tooltip.
  const std::string item = probe_until({"items"}, "/org/ayatana/NotificationItem/main_tray");
  // Each "items" line is "busname/objectpath": the bus name ends at the first slash, and the path
  // runs from it to the newline.
  const auto slash = item.find('/');
  ASSERT_NE(slash, std::string::npos) << item;
  const auto tooltip = run_serving(
      {"gdbus", "call", "--session", "--dest", item.substr(0, slash), "--object-path",
       item.substr(slash, item.find('\n') - slash), "--method", "org.freedesktop.DBus.Properties.Get",
       "org.kde.StatusNotifierItem", "ToolTip"});
  EXPECT_NE(tooltip.out.find("'2 unread — WhatsApp'"), std::string::npos) << tooltip.out << tooltip.err;

  const std::string menu = probe_until({"menu"}, "Quit");
  EXPECT_NE(menu.find(R"x(["WhatsApp (2)", "Work_Phone", "-", "Settings", "Quit"])x"), std::string::npos)
      << menu;

  // The click names the visible label; the handler receives the entry's id, "settings".
  ASSERT_EQ(run_serving(probe({"click", "Settings"})).status, 0);
  EXPECT_TRUE(wait_until([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, std::vector<std::string>{"settings"});

  // "activate" is the icon's primary activation, counted by the second callback.
  ASSERT_EQ(run_serving(probe({"activate"})).status, 0);
  EXPECT_TRUE(wait_until([&] { return clicks == 1; }));

  // Back to no unread messages: no label, the product name as title.
  tray.set_title("main-tray", std::nullopt);
  tray.set_icon("main-tray", TrayIconImage::Normal);
  // std::nullopt as title falls back to the product name and empties the label.
  const std::string cleared = probe_until({"props"}, "\"Title\": \"Orlenta Archive\"");
  EXPECT_NE(cleared.find("\"XAyatanaLabel\": \"\""), std::string::npos) << cleared;
  EXPECT_NE(cleared.find("\"IconName\": \"tray-normal\""), std::string::npos) << cleared;
}

TEST_F(LinuxTrayTest, RebuiltMenuReplacesTheOldOne) {
  start_watcher();
  std::vector<std::string> chosen;
  LinuxTray tray(kIconsDir);
  tray.create("main-tray", TrayIconImage::Normal, "WhatsApp",
              [&](const std::string& id) {
                chosen.push_back(id);
                // The handler rebuilds the menu it was chosen from, as the application does.
                tray.set_menu("main-tray", {{"reload", "Reload"}, {"quit", "Quit"}});
              },
              [] {});
  tray.set_menu("main-tray", {{"archive", "Message archive"}, {"quit", "Quit"}});
  probe_until({"menu"}, "Message archive");
  // The handler replaces the menu while its own click is being handled; the new entries must still
  // show and work.
  ASSERT_EQ(run_serving(probe({"click", "Message archive"})).status, 0);
  ASSERT_TRUE(wait_until([&] { return chosen.size() == 1; }));
  const std::string menu = probe_until({"menu"}, "Reload");
  EXPECT_NE(menu.find(R"(["Reload", "Quit"])"), std::string::npos) << menu;
  // A click on the rebuilt menu proves that its entries reach the same handler.
  ASSERT_EQ(run_serving(probe({"click", "Reload"})).status, 0);
  ASSERT_TRUE(wait_until([&] { return chosen.size() == 2; }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"archive", "reload"}));
}

// New texts for the same entries (an unread count) keep the ids a host read: its click
// still reaches the item.
TEST_F(LinuxTrayTest, NewTextsKeepTheItemIdsAHostRead) {
  start_watcher();
  std::vector<std::string> chosen;
  LinuxTray tray(kIconsDir);
  tray.create("main-tray", TrayIconImage::Normal, "WhatsApp",
              [&](const std::string& id) { chosen.push_back(id); }, [] {});
  tray.set_menu("main-tray", {{"acct:default", "WhatsApp"}, {"", "", true}, {"quit", "Quit"}});
  const std::string before = probe_until({"entries"}, "Quit");
  std::smatch quit;
  // quit[1] captures the numeric id of the Quit entry; the match points into `before`, which stays
  // unchanged until its use below.
  ASSERT_TRUE(std::regex_search(before, quit, std::regex(R"re((\d+), "Quit")re"))) << before;

  tray.set_menu("main-tray", {{"acct:default", "WhatsApp (3)"}, {"", "", true}, {"quit", "Quit"}});
  const std::string after = probe_until({"entries"}, "WhatsApp (3)");
  // The second listing must equal the first with only the label changed, so every id and the
  // separator are kept.
  EXPECT_EQ(after, std::regex_replace(before, std::regex("\"WhatsApp\""), "\"WhatsApp (3)\"")) << before;
  // Sends the click by the old id, as a host that read the first layout would.
  const auto click = run_serving(probe({"event", quit[1].str()}));
  ASSERT_EQ(click.status, 0) << click.err;
  EXPECT_TRUE(wait_until([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
}

TEST_F(LinuxTrayTest, MissingIconFilesFailCreation) {
  LinuxTray tray("/nonexistent/icons");
  // Empty callbacks are enough: creation fails with TrayError before they matter.
  EXPECT_THROW(tray.create("main-tray", TrayIconImage::Normal, "WhatsApp", {}, {}),
               platform::TrayError);
  // A failed creation leaves no icon behind under that id.
  EXPECT_FALSE(tray.exists("main-tray"));
}

TEST_F(LinuxTrayTest, OperationsOnAnUnknownIconDoNothing) {
  LinuxTray tray(kIconsDir);
  // These calls name an id that was never created; the test passes if none of them throws or
  // creates it.
  tray.set_menu("main-tray", {{"quit", "Quit"}});
  tray.set_title("main-tray", "3");
  tray.set_tooltip("main-tray", "x");
  tray.set_icon("main-tray", TrayIconImage::Unread);
  EXPECT_FALSE(tray.exists("main-tray"));
}

// Runs in a fresh process whose private bus has no StatusNotifierWatcher.
TEST(LinuxTrayWithoutWatcher, RunsSilently) {
  // The threadsafe style reruns the test binary for the child, so the child starts with no watcher
  // and no GTK setup from other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 2 when it has no display, 1 when the icon is gone and 0 on success; _Exit
  // skips static destructors. Fifty non-blocking main-loop iterations let asynchronous bus work
  // happen before the check, and "" matches any stderr.
  EXPECT_EXIT(
      {
        test::use_private_session_bus();
        if (!gtk_init_check(nullptr, nullptr)) std::_Exit(2);
        LinuxTray tray(kIconsDir);
        tray.create("main-tray", TrayIconImage::Normal, "WhatsApp", {}, {});
        tray.set_menu("main-tray", {{"quit", "Quit"}});
        tray.set_title("main-tray", "1");
        tray.set_tooltip("main-tray", "1 unread — WhatsApp");
        tray.set_icon("main-tray", TrayIconImage::Unread);
        for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
        std::_Exit(tray.exists("main-tray") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orlenta::linux_platform
