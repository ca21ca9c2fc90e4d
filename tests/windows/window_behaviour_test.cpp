/*
 * Tests the helpers shared by all windows: which window show_primary_window reveals, bringing a
 * window to the front, toggling the active window, and building the archive and settings windows
 * only once. The Behaviour fixture opens bare windows by label in the fixture's window table. Each
 * test then reads that table's visibility, focus, minimized state and recorded operations. The
 * open_settings command is checked for which caller may use it and for the lock.
 */
#include "windows/window_behaviour.h"

#include <gtest/gtest.h>

#include "windows/settings_window.h"
#include "windows/windows_commands.h"
#include "windows/windows_fixture.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

struct Behaviour : WindowsFixture {
  // Creates a window with only a label and visibility, so no account logic runs and each test
  // decides exactly which labels exist.
  void open(const std::string& label, bool shown = true) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.visible = shown;
    fake.windows.create(spec);
  }
};

struct WindowBehaviour : Behaviour, ::testing::Test {};

TEST_F(WindowBehaviour, ShowPrimaryWindowFallsBackInItsOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> windows;  // all hidden at first
    bool locked;
    std::string revealed;              // "" : nothing shown
  };
  // The fallback order is the active window (here wa-default), then another account window, then
  // settings. Archive is never chosen, and while locked only the lock window is shown.
  const std::vector<Case> cases = {
      {"active window", {"wa-default", "wa-acct-1", "settings"}, false, "wa-default"},
      {"active removed: another account", {"wa-acct-1", "settings", "archive"}, false, "wa-acct-1"},
      {"no account window: settings", {"settings", "archive"}, false, "settings"},
      {"nothing to show", {"archive"}, false, ""},
      {"locked: the lock window only", {"wa-default", "settings"}, true, "lock"},
  };
  for (const auto& c : cases) {
    Behaviour f;
    for (const auto& l : c.windows) f.open(l, false);
    if (c.locked) f.lock_app();
    f.fake.windows.operations.clear();
    show_primary_window(f.app);
    std::vector<std::string> shown;
    // Exactly the expected window must be visible, or none at all.
    for (const auto& [label, w] : f.fake.windows.windows)
      if (w.visible) shown.push_back(label);
    EXPECT_EQ(shown, c.revealed.empty() ? std::vector<std::string>{} : std::vector{c.revealed}) << c.what;
    if (!std::count(c.windows.begin(), c.windows.end(), "settings")) {
      EXPECT_FALSE(f.fake.windows.exists("settings")) << c.what;  // never built here
    }
  }
}

TEST_F(WindowBehaviour, BringingToFrontShowsUnminimizesAndFocuses) {
  open("wa-acct-1", false);
  fake.windows.get("wa-acct-1").minimized = true;
  bring_window_to_front(app, "wa-acct-1");
  // The unknown label does nothing, so all three operations belong to wa-acct-1 and come in this
  // order.
  bring_window_to_front(app, "wa-missing");
  EXPECT_EQ(fake.windows.operations,
            (std::vector<std::string>{"show wa-acct-1", "unminimize wa-acct-1", "focus wa-acct-1"}));
}

TEST_F(WindowBehaviour, ToggleHidesAndShowsTheActiveWindowWithoutLocking) {
  app.lock = std::make_unique<LockState>(true);
  write_lock_config(true, /*lock_on_hide=*/true);
  open("wa-default");
  // Hiding by toggle never locks, even with lock-on-hide set, unlike closing to tray.
  toggle_active_window(app);
  EXPECT_FALSE(visible("wa-default"));
  EXPECT_TRUE(app.lock->unlocked());
  toggle_active_window(app);
  EXPECT_TRUE(visible("wa-default"));
  EXPECT_TRUE(fake.windows.get("wa-default").focused);

  // A window that cannot say whether it is visible is brought forward.
  fake.windows.fail_visibility_query = true;
  fake.windows.operations.clear();
  toggle_active_window(app);
  // When visibility cannot be read the toggle shows the window instead of hiding it, so show is
  // the first operation.
  EXPECT_EQ(fake.windows.operations.front(), "show wa-default");
}

TEST_F(WindowBehaviour, ToggleWhileLockedWithTheActiveWindowHiddenShowsTheLockWindow) {
  open("wa-default", false);
  lock_app();
  // While locked, the toggle shows the lock window instead of the hidden account window.
  toggle_active_window(app);
  EXPECT_FALSE(visible("wa-default"));
  EXPECT_TRUE(visible("lock"));
}

TEST_F(WindowBehaviour, TheArchiveWindowIsBuiltOnceAndStaysMinimized) {
  show_archive_window(app);
  const auto& spec = fake.windows.get("archive").spec;
  EXPECT_EQ(spec.url, "app://localhost/archive.html");
  EXPECT_EQ(spec.title, "Orlenta Archive — Local message archive");
  EXPECT_EQ(std::tie(spec.width, spec.height, spec.min_width, spec.min_height),
            std::make_tuple(780, 720, 560, 480));

  fake.windows.get("archive").minimized = true;
  fake.windows.get("archive").visible = false;
  // Showing again reuses the window: it is shown and focused but left minimized.
  show_archive_window(app);
  EXPECT_EQ(fake.windows.created.size(), 1u);
  EXPECT_TRUE(visible("archive"));
  EXPECT_TRUE(fake.windows.get("archive").focused);
  EXPECT_TRUE(fake.windows.get("archive").minimized);

  // A failed build is not reported.
  fake.windows.destroy("archive");
  fake.windows.fail_create = "no display";
  EXPECT_NO_THROW(show_archive_window(app));
}

TEST_F(WindowBehaviour, TheSettingsWindowOpensAtTheTopOrAtTheUpdates) {
  show_settings_window(app, true);
  const auto& spec = fake.windows.get("settings").spec;
  EXPECT_EQ(spec.url, "app://localhost/index.html#updates");
  EXPECT_EQ(spec.title, "Orlenta Archive — Settings");
  // The settings window is fixed at 440 by 680 and cannot be resized.
  EXPECT_EQ(std::tie(spec.width, spec.height, spec.resizable), std::make_tuple(440, 680, false));

  // An open window is shown and scrolled, never rebuilt or reloaded.
  fake.windows.get("settings").visible = false;
  show_settings_window(app, false);
  // Showing an open window without updates runs no script; asking for updates runs one
  // scrollIntoView and reloads nothing.
  EXPECT_TRUE(fake.windows.get("settings").evaluated.empty());
  show_settings_window(app, true);
  EXPECT_EQ(fake.windows.created.size(), 1u);
  EXPECT_TRUE(visible("settings"));
  EXPECT_EQ(fake.windows.get("settings").evaluated,
            std::vector<std::string>{"document.getElementById('updates')?.scrollIntoView()"});

  // A fresh fixture checks the URL used when the window is first built without updates.
  WindowsFixture plain;
  show_settings_window(plain.app, false);
  EXPECT_EQ(plain.fake.windows.get("settings").spec.url, "app://localhost/index.html");
}

TEST_F(WindowBehaviour, OpenSettingsCommand) {
  register_windows_commands(app.commands);
  auto run = [&](const std::string& label) -> std::string {
    try {
      // The handler returns JSON null on success; a CommandError's message is the reason for the
      // refusal.
      EXPECT_EQ(Json(app.commands.find("open_settings")->handler(app, call_from(label, "open_settings"))), nullptr);
      return "";
    } catch (const CommandError& e) {
      return e.what();
    }
  };
  // An account window may not open settings.
  EXPECT_EQ(run("wa-default"), "forbidden");
  lock_app();
  // The archive window may, but not while locked, and a refused call builds no settings window.
  EXPECT_EQ(run("archive"), "locked");
  EXPECT_FALSE(fake.windows.exists("settings"));
  app.lock->set_unlocked(true);
  EXPECT_EQ(run("archive"), "");
  EXPECT_EQ(fake.windows.get("settings").spec.url, "app://localhost/index.html");
}

}  // namespace
