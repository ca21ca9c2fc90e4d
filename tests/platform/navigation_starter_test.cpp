// What the window's page told of its own steps through history, and who started a navigation
// of the window that failed.
#include <gtest/gtest.h>

#include "linux/navigation_starter.h"
#include "linux/window_entry.h"

namespace orlenta::linux_platform {
namespace {

const auto t0 = NavigationClock::now();

// The page's word on its step to an entry is taken by that step only: a frame's move to the
// entry's address, asked about first, leaves it for the step.
TEST(NavigationStarter, OnlyAStepThroughHistoryTakesThePagesWordOnIt) {
  LinuxWindows::Entry e;
  e.page_traversals.add("w/entry", t0);
  EXPECT_FALSE(page_stepped_to(&e, "w/entry", false, t0));
  EXPECT_TRUE(page_stepped_to(&e, "w/entry", true, t0));
  EXPECT_FALSE(page_stepped_to(&e, "w/entry", true, t0));
}

// A step held until the page's word came: with the word it goes, and its document, which
// starts loading afterwards, is the page's own (without it the window would refuse the very
// step it let go); without the word it is refused.
TEST(NavigationStarter, AHeldStepThatGoesIsThePagesOwnForItsDocument) {
  LinuxWindows::Entry e;
  e.trust.decided("w/entry", {false, false}, t0);  // as the engine asked, before the word
  EXPECT_FALSE(let_held_step_go(&e, "w/entry", false, t0));
  e.page_traversals.add("w/entry", t0);
  EXPECT_TRUE(let_held_step_go(&e, "w/entry", false, t0));
  e.trust.window_started("w/entry", t0);
  EXPECT_TRUE(e.trust.take_window()->by_page);
}

// A move of the window that failed: the window's own, its page's and a person's keep the
// engine's page about it; a frame's does not, also when it failed before its request left.
TEST(NavigationStarter, AFailedMoveIsTheWindowsOwnOnlyWhenItsPageOrAPersonStartedIt) {
  struct Case {
    const char* what;
    NavigationTrust::Starter decided;
    bool started;  // the request went out (the window's document started loading)
    bool own;
  };
  const Case cases[] = {
      {"the page's move", {true, false}, true, true},
      {"a person's click", {false, true}, true, true},
      {"a frame's move", {false, false}, true, false},
      {"a frame's move that failed before its request", {false, false}, false, false},
      {"the page's move that failed before its request", {true, false}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinuxWindows::Entry e;
    e.committed = e.moves_told = true;
    e.trust.decided("w/to", c.decided, t0);
    if (c.started) {
      e.trust.window_started("w/to", t0);
      e.trust.take_window();  // its answer was judged: the press is counted
    }
    EXPECT_EQ(window_navigation_was_own(&e, "w/to", t0), c.own);
  }
}

}  // namespace
}  // namespace orlenta::linux_platform
