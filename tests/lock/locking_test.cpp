/*
 * Drives lock_now, unlock_now and the lock window against a fake window registry, checking which
 * windows get hidden, remembered and brought back. Each test builds a Locking fixture, registers a
 * lock state with register_lock, adds windows, then locks and unlocks. The fake records every
 * window operation as a string such as "show lock" or "focus lock", and ops_since slices off those
 * recorded after a chosen point. With no registered lock state both calls do nothing, and the list
 * of labels the lock state keeps is exactly what unlock restores and then empties.
 */
#include "lock/locking.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "lock/lock_guard.h"
#include "lock/lock_window.h"
#include "lock_commands_fixture.h"
#include "windows/active_label.h"
#include "windows/window_behaviour.h"

using namespace orlenta;

namespace {

struct Locking : test::LockFixture {
  // Returns the operations from index from to the end, e.g. with 5 recorded and from 3 it gives
  // the last two; from must not exceed the count, or the iterator runs past the end.
  std::vector<std::string> ops_since(std::size_t from) {
    auto& ops = fake.windows.operations;
    return {ops.begin() + static_cast<long>(from), ops.end()};
  }
};

}  // namespace

// Without register_lock the app has no lock state, so both calls must leave the window shown,
// create no lock window and record no operation at all.
TEST(Locking, NothingHappensWithoutALockState) {
  Locking f;
  f.add_window("wa-default");
  lock_now(f.app);
  unlock_now(f.app);
  EXPECT_TRUE(f.visible("wa-default"));
  EXPECT_FALSE(f.fake.windows.exists("lock"));
  EXPECT_TRUE(f.fake.windows.operations.empty());
}

// wa-acct-2 starts hidden and wa-acct-3 starts minimized: the hidden one is not remembered, the
// minimized one is, and unlock both shows and unminimizes it.
TEST(Locking, HidesEveryWindowThatShowsDataAndBringsExactlyThoseBack) {
  Locking f;
  f.register_lock(true);
  f.add_window("settings");
  f.add_window("wa-default");
  f.add_window("wa-acct-1");
  f.add_window("wa-acct-2", /*visible=*/false);
  f.add_window("wa-acct-3");
  f.fake.windows.get("wa-acct-3").minimized = true;
  f.add_window("archive");

  lock_now(f.app);

  EXPECT_FALSE(is_unlocked(f.app));
  for (const char* label : {"settings", "wa-default", "wa-acct-1", "wa-acct-3", "archive"})
    EXPECT_FALSE(f.visible(label)) << label;
  // Compared sorted so the order hidden() lists them in does not matter; the five are every window
  // that was visible or minimized.
  std::vector<std::string> expected = {"archive", "settings", "wa-acct-1", "wa-acct-3", "wa-default"};
  auto remembered = f.app.lock->hidden();
  std::sort(remembered.begin(), remembered.end());
  EXPECT_EQ(remembered, expected);

  // The lock window is a fixed 420 by 540 app page with no frame, kept above others, centered, and
  // shown with focus.
  ASSERT_TRUE(f.fake.windows.exists("lock"));
  const auto& lock = f.fake.windows.get("lock");
  EXPECT_EQ(lock.spec.url, "app://localhost/lock.html");
  EXPECT_EQ(lock.spec.title, "Orlenta Archive — Locked");
  EXPECT_EQ(lock.spec.width, 420);
  EXPECT_EQ(lock.spec.height, 540);
  EXPECT_FALSE(lock.spec.resizable);
  EXPECT_FALSE(lock.spec.decorations);
  EXPECT_TRUE(lock.spec.always_on_top);
  EXPECT_TRUE(lock.spec.centered);
  EXPECT_TRUE(lock.visible);
  EXPECT_TRUE(lock.focused);

  unlock_now(f.app);

  EXPECT_TRUE(is_unlocked(f.app));
  EXPECT_FALSE(f.fake.windows.exists("lock"));
  for (const char* label : {"settings", "wa-default", "wa-acct-1", "wa-acct-3", "archive"})
    EXPECT_TRUE(f.visible(label)) << label;
  EXPECT_FALSE(f.fake.windows.get("wa-acct-3").minimized);
  // wa-acct-2 was hidden before locking, so it was never in the list and unlock must not show it.
  EXPECT_FALSE(f.visible("wa-acct-2"));
  EXPECT_TRUE(f.app.lock->hidden().empty());
}

// A minimized window still counts as showing data: it is hidden on lock and comes back restored
// rather than minimized.
TEST(Locking, AMinimizedAccountWindowAndTheArchiveStayHiddenUntilUnlock) {
  Locking f;
  f.register_lock(true);
  f.add_window("wa-default");
  f.fake.windows.get("wa-default").minimized = true;
  f.add_window("archive");

  lock_now(f.app);
  EXPECT_FALSE(f.visible("wa-default"));
  EXPECT_FALSE(f.visible("archive"));
  // The usual way back in while locked goes to the lock window only.
  show_primary_window(f.app);
  EXPECT_FALSE(f.visible("wa-default"));
  EXPECT_TRUE(f.visible("lock"));

  unlock_now(f.app);
  EXPECT_TRUE(f.visible("wa-default"));
  EXPECT_FALSE(f.fake.windows.get("wa-default").minimized);
  EXPECT_TRUE(f.visible("archive"));
}

// Windows come back stacked as they were, the focused one raised last (on top, focused),
// whatever order the registry lists them in; one the desktop does not stack comes first.
TEST(Locking, UnlockStacksTheWindowsAsTheyWereWithTheFocusedOneOnTop) {
  // One scenario: the desktop's stacking order, the focused label or null, and the order in which
  // the windows are expected to receive focus on unlock.
  struct Case {
    std::vector<std::string> stack;  // bottom first
    const char* focused;             // none: focus elsewhere
    std::vector<std::string> raised;
  };
  // Second case: settings is at the bottom but focused, so archive and wa-default are raised first
  // and settings last; fourth case: archive is not in the stack at all, so it is raised first,
  // then settings, then the focused wa-default.
  const Case cases[] = {
      {{"wa-default", "archive", "settings"}, "settings", {"wa-default", "archive", "settings"}},
      {{"settings", "archive", "wa-default"}, "settings", {"archive", "wa-default", "settings"}},
      {{"wa-default", "settings", "archive"}, nullptr, {"wa-default", "settings", "archive"}},
      {{"settings", "wa-default"}, "wa-default", {"archive", "settings", "wa-default"}},
  };
  for (const auto& c : cases) {
    // Names the failing case by its bottom window and focus so the four runs can be told apart in
    // the output.
    SCOPED_TRACE(c.stack.front() + (c.focused ? std::string(" focused ") + c.focused : ""));
    Locking f;
    f.register_lock(true);
    // Added in alphabetical order, which differs from every stack below, so the result cannot come
    // from the registry's own order.
    for (const char* label : {"archive", "settings", "wa-default"}) f.add_window(label);
    f.fake.windows.stack = c.stack;
    if (c.focused) f.fake.windows.user_focus(c.focused);
    lock_now(f.app);
    // Only operations after lock_now count; each "focus <label>" entry marks one raised window,
    // its label taken from the seventh character on.
    const auto before = f.fake.windows.operations.size();
    unlock_now(f.app);
    std::vector<std::string> raised;
    for (const auto& op : f.ops_since(before))
      if (op.starts_with("focus ")) raised.push_back(op.substr(6));
    EXPECT_EQ(raised, c.raised);
    if (c.focused) {
      EXPECT_TRUE(f.fake.windows.has_focus(c.focused));
    }
  }
}

// When every visibility query fails, both windows are hidden and remembered, including settings,
// which was created invisible: an unanswered query is treated as visible.
TEST(Locking, AWindowThatCannotTellItsVisibilityIsHiddenToo) {
  Locking f;
  f.register_lock(true);
  f.add_window("wa-default");
  f.add_window("settings", /*visible=*/false);
  f.fake.windows.fail_visibility_query = true;
  lock_now(f.app);
  EXPECT_FALSE(f.visible("wa-default"));
  EXPECT_EQ(f.app.lock->hidden().size(), 2u);
}

// Re-listing on the second lock would find nothing visible, yet wa-default still returns on
// unlock, so the first list is kept.
TEST(Locking, LockingTwiceOnlyRaisesTheLockWindowAndKeepsTheFirstList) {
  Locking f;
  f.register_lock(true);
  f.add_window("wa-default");
  lock_now(f.app);
  // Hiding the lock window first makes the second lock_now's show observable in the operation log.
  f.fake.windows.hide("lock");
  auto before = f.fake.windows.operations.size();

  lock_now(f.app);
  EXPECT_EQ(f.ops_since(before), (std::vector<std::string>{"show lock", "focus lock"}));
  EXPECT_EQ(f.fake.windows.created.size(), 2u);  // the account window and one lock window

  unlock_now(f.app);
  EXPECT_TRUE(f.visible("wa-default"));
}

// The app starts locked with every window hidden and only the lock window shown; unlock then shows
// only the active label's window, not every window that exists.
TEST(Locking, UnlockAfterALockedLaunchShowsOnlyThePrimaryWindow) {
  Locking f;
  f.register_lock(false);
  f.add_window("wa-default", false);
  f.add_window("wa-acct-1", false);
  f.add_window("settings", false);
  f.app.active_label = std::make_unique<ActiveLabel>();
  f.app.active_label->set("wa-acct-1");
  show_lock_window(f.app);

  unlock_now(f.app);
  EXPECT_TRUE(f.visible("wa-acct-1"));
  EXPECT_FALSE(f.visible("wa-default"));
  EXPECT_FALSE(f.visible("settings"));
  EXPECT_FALSE(f.fake.windows.exists("lock"));
}

// Destroying a remembered window while locked must not stop the others coming back.
TEST(Locking, AWindowRemovedWhileLockedIsSkipped) {
  Locking f;
  f.register_lock(true);
  f.add_window("wa-default");
  f.add_window("wa-acct-1");
  lock_now(f.app);
  f.fake.windows.destroy("wa-acct-1");
  unlock_now(f.app);
  EXPECT_TRUE(f.visible("wa-default"));
  EXPECT_FALSE(f.fake.windows.exists("wa-acct-1"));
}

// The fake's request_close returns whether the close was allowed; the lock window refuses it while
// the lock state reads locked.
TEST(LockWindow, CannotBeClosedWhileLocked) {
  Locking f;
  f.register_lock(true);
  lock_now(f.app);
  EXPECT_FALSE(f.fake.windows.request_close("lock"));
  EXPECT_TRUE(f.fake.windows.exists("lock"));
  // Once unlocked a close request is let through (unlock destroys it anyway).
  f.app.lock->set_unlocked(true);
  EXPECT_TRUE(f.fake.windows.request_close("lock"));
}

// Two show_lock_window calls create "lock" only once; a failed creation leaves no lock window, yet
// the app stays locked.
TEST(LockWindow, ShownTwiceIsOneWindowAndAFailedBuildIsIgnored) {
  Locking f;
  f.register_lock(false);
  show_lock_window(f.app);
  show_lock_window(f.app);
  EXPECT_EQ(std::count(f.fake.windows.created.begin(), f.fake.windows.created.end(), "lock"), 1);

  Locking g;
  g.register_lock(true);
  // Makes the fake's next window creation fail with this message.
  g.fake.windows.fail_create = "no display";
  lock_now(g.app);
  EXPECT_FALSE(is_unlocked(g.app));
  EXPECT_FALSE(g.fake.windows.exists("lock"));
}
