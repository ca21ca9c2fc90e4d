/*
 * Tests the tray's menu, badge and click handling against a fake platform. The Tray fixture
 * creates the tray icon on a WindowsFixture app, then reads the fake tray's menu back as (id,
 * text) pairs. Each test then drives the code through the public tray calls or the fake tray's
 * menu and click callbacks. It checks the visible windows, the evaluated or loaded pages, the lock
 * state and the quit code. The icon must exist, via create_tray, before rebuilding or badging has
 * any effect.
 */
#include "tray/tray_menu.h"

#include <gtest/gtest.h>

#include "windows/windows_fixture.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Kept apart from ::testing::Test so that table-driven tests can build a fresh Tray per case and
// no fake state carries over between cases.
struct Tray : WindowsFixture {
  Tray() { create_tray(app); }
  Items menu() {
    Items out;
    // Separators have no meaningful id, so they become "-" and can be written inline in an
    // expected list.
    for (const auto& i : fake.tray.menu) out.emplace_back(i.separator ? "-" : i.id, i.text);
    return out;
  }
  void open(const std::string& label) {
    platform::WindowSpec spec;
    spec.label = label;
    // Only the label is set, which is enough for the menu handlers to find the window by name.
    fake.windows.create(spec);
  }
};

// Used by TEST_F; the plain Tray is what the per-case loops construct.
struct TrayMenu : Tray, ::testing::Test {};

TEST_F(TrayMenu, StartsWithTheNormalIconAndNoTitle) {
  EXPECT_EQ(fake.tray.id, "main-tray");
  EXPECT_EQ(fake.tray.icon, platform::TrayIconImage::Normal);
  EXPECT_EQ(fake.tray.tooltip, "WhatsApp");
  EXPECT_EQ(fake.tray.title, std::nullopt);
  EXPECT_TRUE(fake.tray.menu.empty());
}

TEST_F(TrayMenu, ListsAccountsByOrderThenTheFixedItems) {
  // Orders 5, 1, 1 are written out of order. Sorting by order puts a and b (both 1) ahead of e
  // (5), and a stays before b as in the file.
  write_accounts({account("e", 5, "Five"), account("a", 1, "First one"), account("b", 1, "Second one")});
  // An unread count shows as a " (n)" suffix; a zero count, as for "a", adds nothing.
  app.unread_counts->set("b", 2);
  app.unread_counts->set("a", 0);
  rebuild_tray_menu(app);
  EXPECT_EQ(menu(), (Items{{"acct:a", "First one"},
                           {"acct:b", "Second one (2)"},
                           {"acct:e", "Five"},
                           {"-", ""},
                           {"accounts", "Accounts…"},
                           {"settings", "Settings"},
                           {"archive", "Message archive"},
                           {"reload", "Reload"},
                           {"quit", "Quit"}}));
}

TEST_F(TrayMenu, ManyEqualOrdersKeepFileOrder) {
  std::vector<Account> accounts;
  // Ids a0..a39 get order i % 2, so the 20 even ones share order 0 and the 20 odd ones share order
  // 1. A stable sort must give a0, a2 … a38, then a1, a3 … a39.
  for (int i = 0; i < 40; ++i) accounts.push_back(account(std::string("a").append(std::to_string(i)), i % 2));
  write_accounts(accounts);
  rebuild_tray_menu(app);
  std::vector<std::string> expected;
  for (int odd : {0, 1})
    for (int i = odd; i < 40; i += 2) expected.push_back("acct:a" + std::to_string(i));
  std::vector<std::string> ids;
  for (const auto& [id, text] : menu()) ids.push_back(id);
  // Keeps only the 40 account entries and drops the separator and fixed items that follow them.
  ids.resize(40);
  EXPECT_EQ(ids, expected);
}

TEST_F(TrayMenu, OffersLockNowOnlyForAConfiguredLock) {
  struct Case {
    bool enabled;
    bool password;
    bool offered;
  };
  // Lock now is offered only when the lock is both enabled and has a stored password hash; either
  // alone is not enough.
  for (const auto& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    Tray f;
    AppLockConfig config;
    config.enabled = c.enabled;
    // Any stored hash counts as a configured password here.
    if (c.password) config.password_phc = "$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA";
    save_app_lock_config(config);
    rebuild_tray_menu(f.app);
    const Items m = f.menu();
    // When offered, Lock now sits just before Quit, so the second-to-last item is checked in every
    // case.
    EXPECT_EQ(m.at(m.size() - 2).first == "lock", c.offered) << c.enabled << c.password;
    if (c.offered) {
      EXPECT_EQ(m.at(m.size() - 2).second, "Lock now");
    }
    EXPECT_EQ(m.back().first, "quit");
  }
}

TEST_F(TrayMenu, BadgeShowsTheTotal) {
  struct Case {
    std::uint32_t total;
    std::optional<std::string> title;
    std::string tooltip;
    platform::TrayIconImage icon;
  };
  using enum platform::TrayIconImage;
  // Cases run on one fixture in sequence. A large total prints in full, and the final 0 shows that
  // a later zero clears the title and restores the normal icon and plain tooltip.
  for (const auto& c : {Case{2, "2", "2 unread — WhatsApp", Unread},
                        Case{4294967295u, "4294967295", "4294967295 unread — WhatsApp", Unread},
                        Case{0, std::nullopt, "WhatsApp", Normal}}) {
    update_tray_badge(app, c.total);
    EXPECT_EQ(fake.tray.title, c.title);
    EXPECT_EQ(fake.tray.tooltip, c.tooltip);
    EXPECT_EQ(fake.tray.icon, c.icon);
  }
}

// No create_tray here, so neither call may build a menu or set a title.
TEST(TrayMenuWithoutIcon, NothingHappensBeforeTheIconExists) {
  WindowsFixture f;
  rebuild_tray_menu(f.app);
  update_tray_badge(f.app, 3);
  EXPECT_EQ(f.fake.tray.menu_builds, 0);
  EXPECT_EQ(f.fake.tray.title, std::nullopt);
}

TEST(TrayMenuItems, DoWhatTheySayWhileUnlocked) {
  struct Case {
    std::string item;
    std::string expected_visible;  // a window that must be visible afterwards ("" none)
  };
  // "accounts" opens the settings window, the same as "settings". "acct:<id>" shows the window
  // labelled "wa-<id>".
  for (const auto& c : {Case{"acct:acct-1", "wa-acct-1"}, Case{"archive", "archive"},
                        Case{"settings", "settings"}, Case{"accounts", "settings"}}) {
    Tray f;
    f.open("wa-acct-1");
    // Hidden first, so a visible window afterwards proves the item showed it.
    f.fake.windows.hide("wa-acct-1");
    f.fake.tray.on_menu(c.item);
    EXPECT_TRUE(f.visible(c.expected_visible)) << c.item;
    EXPECT_FALSE(f.fake.windows.exists("lock")) << c.item;
  }

  Tray f;
  // Items naming no existing window, or unknown ids, change nothing; the fake still holds no
  // windows.
  f.fake.tray.on_menu("acct:gone");  // a missing window is not created
  f.fake.tray.on_menu("unknown");
  EXPECT_TRUE(f.fake.windows.windows.empty());
  f.fake.tray.on_menu("quit");
  EXPECT_EQ(f.fake.application.quit_code, 0);
}

TEST_F(TrayMenu, ReloadRunsInTheActiveWindowOnly) {
  open("wa-default");
  open("wa-acct-1");
  app.active_label->set("wa-acct-1");
  fake.tray.on_menu("reload");
  EXPECT_EQ(fake.windows.get("wa-acct-1").evaluated, std::vector<std::string>{"window.location.reload()"});
  EXPECT_TRUE(fake.windows.get("wa-default").evaluated.empty());

  // With the active window gone, Reload does not fall back to another open window.
  fake.windows.destroy("wa-acct-1");
  fake.tray.on_menu("reload");
  EXPECT_TRUE(fake.windows.get("wa-default").evaluated.empty());
}

TEST_F(TrayMenu, ReloadAfterAFailedLoadLoadsTheWebClientAgain) {
  open("wa-default");
  app.active_label->set("wa-default");
  // After a failed load, a script reload would only reload the error page, so the web client URL
  // is loaded again instead.
  fake.windows.get("wa-default").load_failed = true;  // the engine's error page shows
  fake.tray.on_menu("reload");
  EXPECT_EQ(fake.windows.get("wa-default").loaded, std::vector<std::string>{"https://web.whatsapp.com/"});
  EXPECT_TRUE(fake.windows.get("wa-default").evaluated.empty());
  // Loaded now: the next Reload is the page's own again.
  fake.tray.on_menu("reload");
  // The test expects the second Reload to evaluate the page's reload script and not to load the
  // URL again.
  EXPECT_EQ(fake.windows.get("wa-default").evaluated, std::vector<std::string>{"window.location.reload()"});
  EXPECT_EQ(fake.windows.get("wa-default").loaded.size(), 1u);
}

TEST_F(TrayMenu, LockNowLocks) {
  // The lock starts from a LockState built with true; after "lock" it reports not unlocked and the
  // lock window is visible.
  app.lock = std::make_unique<LockState>(true);
  open("wa-default");
  fake.tray.on_menu("lock");
  EXPECT_FALSE(app.lock->unlocked());
  EXPECT_TRUE(visible("lock"));
}

TEST_F(TrayMenu, WhileLockedEveryItemButQuitShowsTheLockWindow) {
  open("wa-default");
  fake.windows.hide("wa-default");
  lock_app();
  // Every item except Quit, including Lock now itself, shows the lock window instead of acting.
  for (const char* item : {"acct:default", "settings", "accounts", "archive", "reload", "lock"}) {
    fake.tray.on_menu(item);
    EXPECT_TRUE(visible("lock")) << item;
    // Hidden after each item, so each item must show the lock window anew.
    fake.windows.hide("lock");
  }
  EXPECT_FALSE(visible("wa-default"));
  EXPECT_FALSE(fake.windows.exists("settings"));
  EXPECT_FALSE(fake.windows.exists("archive"));
  // No quit was requested by any of the other items.
  EXPECT_FALSE(fake.application.quit_code);
  fake.tray.on_menu("quit");
  EXPECT_EQ(fake.application.quit_code, 0);
}

TEST_F(TrayMenu, ClickingTheIconShowsThePrimaryWindow) {
  open("wa-default");
  fake.windows.hide("wa-default");
  fake.tray.on_click();
  EXPECT_TRUE(visible("wa-default"));
}

}  // namespace
