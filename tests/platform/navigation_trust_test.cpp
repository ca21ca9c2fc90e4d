// Who started the window's own navigation: only the note of its own address, made when the
// engine asked about it, and kept through its redirects; a person's press counts once and only
// while it lasts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "linux/navigation_trust.h"

namespace orlenta::linux_platform {
namespace {

using Clock = NavigationTrust::Clock;
using Starter = NavigationTrust::Starter;

TEST(NavigationTrust, TheWindowsNavigationTakesOnlyItsOwnNoteAndKeepsItThroughRedirects) {
  const auto t0 = Clock::now();
  const Starter page{true, false}, frame{false, false}, person{false, true};
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, Starter>> decided;  // in order
    const char* started;
    bool by_page;
  };
  const std::vector<Case> cases = {
      {"the page's move", {{"w/send", page}}, "w/send", true},
      // A frame's child that earned the address before the frame's move of the window there.
      {"a frame's earlier note of the address", {{"w/send", page}, {"w/send", frame}}, "w/send", false},
      {"no note", {{"w/other", page}}, "w/send", false},
      // The page's move is redirected: the redirect's own decision names no starter.
      {"a redirect of the page's move", {{"w/go", page}, {"w/send", frame}}, "w/go", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavigationTrust trust;
    for (const auto& [key, starter] : c.decided) trust.decided(key, starter, t0);
    trust.window_started(c.started, t0);
    const auto starter = trust.take_window();
    ASSERT_TRUE(starter);
    EXPECT_EQ(starter->by_page, c.by_page);
  }
  // A person's press counts for one decision of the window's navigation, and not again for
  // anything else of that address (a download); none after it ended. Who started it stays known.
  NavigationTrust trust;
  trust.decided("w/x", person, t0);
  trust.window_started("w/x", t0);
  EXPECT_TRUE(trust.take_window()->user_action);
  EXPECT_FALSE(trust.take_window()->user_action);
  EXPECT_TRUE(trust.window()->user_action);
  EXPECT_FALSE(trust.take_user_action("w/x", t0));
  trust.window_ended();
  EXPECT_FALSE(trust.take_window());
  EXPECT_FALSE(trust.window());
}

// A page (or frame) that asks for many navigations keeps only the newest notes: the oldest
// vouches for nothing once as many newer ones came after it.
TEST(NavigationTrust, OnlyTheNewestNotesAreKept) {
  const auto t0 = Clock::now();
  NavigationTrust trust;
  trust.decided("w/old", {true, true}, t0);
  trust.decided("w/kept", {true, true}, t0);
  for (std::size_t n = 1; n < NavigationTrust::kNotesKept; ++n) trust.decided("f/" + std::to_string(n), {}, t0);
  EXPECT_FALSE(trust.take_user_action("w/old", t0));
  trust.window_started("w/old", t0);
  EXPECT_FALSE(trust.take_window()->by_page);
  trust.window_started("w/kept", t0);
  EXPECT_TRUE(trust.take_window()->by_page);
}

TEST(NavigationTrust, APersonsNavigationCountsOnceAndOnlyWhileAPressLasts) {
  const auto t0 = Clock::now();
  NavigationTrust trust;
  trust.decided("f/kid", {false, true}, t0);
  EXPECT_FALSE(trust.take_user_action("f/other", t0));
  EXPECT_TRUE(trust.take_user_action("f/kid", t0 + std::chrono::seconds(1)));
  EXPECT_FALSE(trust.take_user_action("f/kid", t0 + std::chrono::seconds(1)));
  // A frame's child moved on a click: the same address later is no one's press, whether the
  // press has run out or a later navigation there came without one.
  trust.decided("f/kid", {false, true}, t0);
  EXPECT_FALSE(trust.take_user_action("f/kid", t0 + NavigationTrust::kNoteLasts + std::chrono::seconds(1)));
  NavigationTrust again;
  again.decided("f/kid", {false, true}, t0);
  again.decided("f/kid", {false, false}, t0 + std::chrono::seconds(2));
  EXPECT_FALSE(again.take_user_action("f/kid", t0 + std::chrono::seconds(2)));
  NavigationTrust later;
  later.decided("f/kid", {false, true}, t0);
  later.window_started("f/kid", t0 + NavigationTrust::kNoteLasts + std::chrono::seconds(1));
  EXPECT_FALSE(later.take_window()->user_action);
}

}  // namespace
}  // namespace orlenta::linux_platform
