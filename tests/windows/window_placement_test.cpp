/*
 * Checks place_on_screen against a table of cases. Each case gives a wanted placement, the work
 * areas with the primary first, and the placement it must return. The cases cover a window larger
 * than its monitor, too little of the window or title bar left on a monitor, unplugged and present
 * second monitors, and corners and sizes at the ends of int. A returned placement without a corner
 * means the window is placed as on a first start.
 */
#include "windows/window_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

namespace orlenta {

// Lets a failing EXPECT_EQ print placements as "900x700 at 100,50", or the size alone when there
// is no corner. It is declared in orlenta so argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const WindowPlacement& p) {
  out << p.width << "x" << p.height;
  if (p.corner) out << " at " << p.corner->x << "," << p.corner->y;
  return out;
}

namespace {

constexpr ScreenRect kScreen{0, 0, 1280, 1024};
// Fields read as x, y, width, height, so this monitor begins at x 1280, where kScreen ends.
constexpr ScreenRect kRightMonitor{1280, 0, 1920, 1080};
constexpr WindowSize kAccountMinimum{560, 480};

WindowPlacement at(int width, int height, int x, int y) { return {width, height, ScreenPoint{x, y}}; }
// Builds a placement with no corner, the form expected when the code must drop a remembered
// position.
WindowPlacement anywhere(int width, int height) { return {width, height, std::nullopt}; }

TEST(WindowPlacement, KeepsWhatAPersonCanSeeAndGrabAndBringsBackTheRest) {
  struct Case {
    const char* what;
    WindowPlacement wanted;
    std::vector<ScreenRect> work_areas;  // the primary first
    WindowPlacement placed;
    // Only the fixed-window case overrides this, with its own designed size of 440 by 680.
    WindowSize minimum = kAccountMinimum;
  };
  // The thresholds show in pairs of cases. At x 1240 only 40 of the 1280 columns remain and the
  // corner is dropped, while x 1216 leaves 64 and is kept. At y -20 the title bar is dropped,
  // while y -12 is kept. At y 1020 only 4 rows remain. With a top panel, y 0 is outside a work
  // area that starts at 40.
  const std::vector<Case> cases = {
      {"on the screen: as it was", at(900, 700, 100, 50), {kScreen}, at(900, 700, 100, 50)},
      {"partly off the screen, title bar grabbable: as the person left it", at(900, 700, 700, 600), {kScreen},
       at(900, 700, 700, 600)},
      {"larger than the screen: held to it and moved onto it", at(30000, 30000, 200, 100), {kScreen},
       at(1280, 1024, 0, 0)},
      {"wider only: held and moved on that side alone", at(2000, 700, 300, 100), {kScreen}, at(1280, 700, 0, 100)},
      {"the largest int, no corner: held to the primary", anywhere(INT_MAX, INT_MAX), {kScreen}, anywhere(1280, 1024)},
      {"a corner on no monitor: placed as on a first start", at(1100, 800, -100000, 2000000000), {kScreen},
       anywhere(1100, 800)},
      {"a corner at the ends of int", at(1100, 800, INT_MAX, INT_MIN), {kScreen}, anywhere(1100, 800)},
      {"a corner far left and up", at(1100, 800, INT_MIN, INT_MIN), {kScreen}, anywhere(1100, 800)},
      {"the second monitor is gone", at(1600, 1000, 1400, 100), {kScreen}, anywhere(1280, 1000)},
      {"the second monitor is there", at(1600, 1000, 1400, 100), {kScreen, kRightMonitor},
       at(1600, 1000, 1400, 100)},
      {"larger than the second monitor: held to that one", at(4000, 3000, 1500, 50), {kScreen, kRightMonitor},
       at(1920, 1080, 1280, 0)},
      {"across two monitors: held to the one with more of its title bar", at(1500, 700, 1000, 100),
       {kScreen, kRightMonitor}, at(1500, 700, 1000, 100)},
      {"a sliver at the right edge", at(1100, 800, 1240, 100), {kScreen}, anywhere(1100, 800)},
      {"just enough at the right edge", at(1100, 800, 1280 - 64, 100), {kScreen}, at(1100, 800, 1216, 100)},
      {"a sliver at the left edge", at(1100, 800, -1100 + 40, 100), {kScreen}, anywhere(1100, 800)},
      {"the title bar above the screen", at(1100, 800, 100, -20), {kScreen}, anywhere(1100, 800)},
      {"half the title bar above the screen", at(1100, 800, 100, -12), {kScreen}, at(1100, 800, 100, -12)},
      {"the title bar at the bottom edge", at(1100, 800, 100, 1020), {kScreen}, anywhere(1100, 800)},
      {"the title bar under a top panel", at(1100, 800, 100, 0), {{0, 40, 1280, 984}}, anywhere(1100, 800)},
      {"a work area below a top panel", at(30000, 30000, 0, 40), {{0, 40, 1280, 984}}, at(1280, 984, 0, 40)},
      {"a work area smaller than the window's minimum: the minimum stays", at(900, 700, 0, 0), {{0, 0, 640, 400}},
       at(640, 480, 0, 0)},
      {"a fixed window keeps its designed size on a small screen", at(440, 680, 130, 90), {{0, 0, 1280, 600}},
       at(440, 680, 130, 90), {440, 680}},
      {"sizes of zero or below", anywhere(0, -5), {kScreen}, anywhere(560, 480)},
      {"an empty work area is passed over", at(30000, 30000, 0, 0), {{0, 0, 0, 0}, kScreen}, at(1280, 1024, 0, 0)},
      {"no work area known: nothing to hold it to", at(1100, 800, 5000, 5000), {}, at(1100, 800, 5000, 5000)},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ rather than ASSERT_EQ, so every case runs and each failure carries its
    // description.
    EXPECT_EQ(place_on_screen(c.wanted, c.minimum, c.work_areas), c.placed) << c.what;
  }
}

}  // namespace
}  // namespace orlenta
