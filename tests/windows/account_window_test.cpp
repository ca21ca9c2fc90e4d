/*
 * Tests how create_account_window builds an account's window and how effective_zoom clamps the
 * zoom setting. Each test builds an Account, calls create_account_window with the fixture's app,
 * and reads back the recorded window under "wa-" plus the account id: its spec, handlers,
 * visibility and zoom. Settings and lock configuration are written before the call, because the
 * build reads them; writing them afterwards leaves an existing window untouched. A missing or
 * unreadable resource makes the call throw and creates no window.
 */
#include "windows/account_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "windows/page_scripts.h"
#include "links/pending_links.h"
#include "windows/windows_fixture.h"
#include "windows/zoom.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

// Joins the shared windows fixture to gtest's Test so TEST_F bodies get app, fake, share and the
// helpers.
struct AccountWindow : WindowsFixture, ::testing::Test {};

TEST_F(AccountWindow, IsBuiltWithTheWebClientItsStoreAndScriptsInOrder) {
  Account work = account("acct-1", 1, "Work");
  create_account_window(app, work, false);
  const auto& spec = fake.windows.get("wa-acct-1").spec;
  EXPECT_EQ(spec.url, "https://web.whatsapp.com/");
  EXPECT_EQ(spec.title, "Cadrelle");
  EXPECT_EQ(std::tie(spec.width, spec.height, spec.min_width, spec.min_height),
            std::make_tuple(1100, 800, 560, 480));
  EXPECT_EQ(spec.user_agent.size(), 117u);
  EXPECT_EQ(spec.user_agent.rfind("Mozilla/5.0 (", 0), 0u);
  EXPECT_EQ(spec.icon_png, (share / "icons/128x128.png").string());
  EXPECT_TRUE(spec.visible);
  // A non-default account uses its own data store, identified by the text form of its store UUID.
  EXPECT_EQ(spec.data_store_id, store_uuid_text(*work.store_uuid));
  // The scripts are checked index by index, so inserting a script shifts every later expectation.
  ASSERT_EQ(spec.init_scripts.size(), 5u);
  EXPECT_EQ(spec.init_scripts[0], page_scripts::main_page_script());
  EXPECT_EQ(spec.init_scripts[1], "chatList();");
  EXPECT_EQ(spec.init_scripts[2], "chatFiles();");
  // No transcription state registered: the wrapper hands the page an empty grant.
  EXPECT_EQ(spec.init_scripts[3], "((voiceGrant) => {\nvoice(voiceGrant);\n})(\"\");");
  EXPECT_EQ(spec.init_scripts[4], page_scripts::link_normaliser_script());
  // Both handlers are attached.
  EXPECT_TRUE(fake.windows.get("wa-acct-1").close_handler);
  EXPECT_EQ(fake.windows.get("wa-acct-1").event_handlers.size(), 1u);
  // The link handlers act for this window.
  app.pending_links = std::make_unique<PendingLinks>();
  EXPECT_FALSE(spec.navigation_filter({"file:///etc/passwd", false}));
  // The window's own documents are the web client's: other sites never get a request.
  EXPECT_EQ(spec.document_origin, "https://web.whatsapp.com");
  // A new-window request for this link is not opened; it is queued under this window's label,
  // where take finds it.
  spec.on_new_window({"whatsapp://send?phone=1", true});
  EXPECT_EQ(app.pending_links->take("wa-acct-1"), std::vector<std::string>{"whatsapp://send?phone=1"});
}

TEST_F(AccountWindow, TheDefaultAccountAlwaysUsesTheDefaultStore) {
  Account def = account("default", 0);
  // Even with a UUID set, the default account gets no data store id.
  def.store_uuid = new_store_uuid();
  create_account_window(app, def, true);
  EXPECT_EQ(fake.windows.get("wa-default").spec.data_store_id, std::nullopt);
  EXPECT_FALSE(fake.windows.get("wa-default").spec.visible);

  // An account without an identifier gets a fresh one for this window, not saved.
  create_account_window(app, Account{"acct-9", "n", 1, std::nullopt}, false);
  // An Account with no UUID gets a fresh one; the regex checks for a version 4 UUID with variant
  // 8, 9, a or b.
  const auto store = fake.windows.get("wa-acct-9").spec.data_store_id;
  ASSERT_TRUE(store);
  EXPECT_TRUE(std::regex_match(*store, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
}

TEST_F(AccountWindow, AnExistingWindowIsReturnedUnchanged) {
  create_account_window(app, account("acct-1", 1), false);
  fake.windows.get("wa-acct-1").zoom = 1.5;
  write_settings(Settings{.zoom = 0.5});
  // A second call for the same account, with a different flag and new settings, returns the first
  // window: one creation and zoom 1.5 kept.
  create_account_window(app, account("acct-1", 1), true);
  EXPECT_EQ(fake.windows.created.size(), 1u);
  EXPECT_TRUE(visible("wa-acct-1"));
  EXPECT_EQ(fake.windows.get("wa-acct-1").zoom, 1.5);
}

TEST_F(AccountWindow, AMissingOrBadResourceMakesNoWindow) {
  struct Case {
    const char* file;
    const char* content;  // nullptr: removed
  };
  for (const Case& c : {Case{"resources/chat-files.js", nullptr}, Case{"resources/voice-transcript.js", nullptr},
                        Case{"resources/chat-list.js", "bad \xff byte"}, Case{"icons/128x128.png", nullptr}}) {
    // A fresh fixture per case keeps one removed or broken resource from carrying into the next.
    WindowsFixture f;
    // A script with a byte that is not UTF-8 fails the same way a missing file does, and the error
    // must name the file.
    if (c.content) write_text(f.share / c.file, c.content);
    else std::filesystem::remove(f.share / c.file);
    try {
      create_account_window(f.app, account("default", 0), false);
      ADD_FAILURE() << c.file;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
    }
    EXPECT_TRUE(f.fake.windows.created.empty()) << c.file;
  }
}

TEST_F(AccountWindow, ABuildFailureIsReported) {
  fake.windows.fail_create = "no display";
  // The fixture's create failure reaches the caller as a runtime_error.
  EXPECT_THROW(create_account_window(app, account("default", 0), false), std::runtime_error);
}

TEST(Zoom, SettingIsClampedAndNonNumbersGiveOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, double>> cases = {
      {3.0, 2.0}, {0.1, 0.5}, {1.25, 1.25}, {0.5, 0.5}, {2.0, 2.0}, {nan, 1.0}, {inf, 1.0}, {-inf, 1.0}};
  for (const auto& [in, out] : cases) EXPECT_EQ(effective_zoom(in), out) << in;
}

TEST_F(AccountWindow, TakesTheZoomOfTheSettings) {
  write_settings(Settings{.zoom = 3.0});
  create_account_window(app, account("default", 0), false);
  // The clamped 2.0 reaches the window, not the raw 3.0.
  EXPECT_EQ(fake.windows.get("wa-default").zoom, 2.0);
}

TEST_F(AccountWindow, ClosingFollowsCloseToTrayAndLockOnHide) {
  struct Case {
    const char* what;
    bool close_to_tray, lock_enabled, lock_on_hide;
    bool window_stays, window_visible, locked;
  };
  // Only close-to-tray with both an enabled lock and lock-on-hide locks and shows the lock window.
  // With close-to-tray off the close goes through; otherwise the window is kept hidden.
  const std::vector<Case> cases = {
      {"close to tray off", false, true, true, false, false, false},
      {"close to tray, no lock", true, false, false, true, false, false},
      {"lock without lock on hide", true, true, false, true, false, false},
      {"disabled lock with lock on hide", true, false, true, true, false, false},
      {"lock on hide", true, true, true, true, false, true},
  };
  for (const auto& c : cases) {
    WindowsFixture f;
    // LockState(true) starts unlocked, which is why locked is read below as !unlocked().
    f.app.lock = std::make_unique<LockState>(true);
    write_settings(Settings{.close_to_tray = c.close_to_tray});
    write_lock_config(c.lock_enabled, c.lock_on_hide);
    create_account_window(f.app, account("default", 0), false);
    // request_close returns false when the close handler kept the window.
    const bool closed = f.fake.windows.request_close("wa-default");
    EXPECT_EQ(!closed, c.window_stays) << c.what;
    EXPECT_EQ(f.visible("wa-default"), c.window_visible) << c.what;
    EXPECT_EQ(!f.app.lock->unlocked(), c.locked) << c.what;
    EXPECT_EQ(f.visible("lock"), c.locked) << c.what;
  }
}

TEST_F(AccountWindow, GainingTheFocusMakesItTheActiveAccountWindow) {
  create_account_window(app, account("acct-1", 1), false);
  // Focus reaches the app through the window's event handler, and a later Unfocused event leaves
  // the active label as it was.
  fake.windows.user_focus("wa-acct-1");
  EXPECT_EQ(app.active_label->get(), "wa-acct-1");
  fake.windows.get("wa-acct-1").event_handlers[0]({"wa-acct-1", platform::WindowEventKind::Unfocused});
  EXPECT_EQ(app.active_label->get(), "wa-acct-1");
}

}  // namespace
