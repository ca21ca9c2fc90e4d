#include "windows/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace orlenta {
namespace {

// The strip at the top of a frame that a person drags it by, and how much of it must show
// on one work area to be grabbed.
constexpr std::int64_t kTitleBarHeight = 24;
constexpr std::int64_t kGrabWidth = 64;
constexpr std::int64_t kGrabHeight = 12;

// On one axis: how much of [start, start + length) lies within [area_start, area_start + area_length).
// 64-bit: a saved corner may lie near the ends of int.
std::int64_t overlap(std::int64_t start, std::int64_t length, std::int64_t area_start, std::int64_t area_length) {
  return std::max<std::int64_t>(0, std::min(start + length, area_start + area_length) - std::max(start, area_start));
}

// A side's length held to the room the area gives it; never below the window's minimum.
int held(int wanted, int room, int minimum) { return std::max({std::min(wanted, room), minimum, 1}); }

// How much of the window's title bar shows on the area once its size is held there, when
// enough shows to grab it; else 0.
std::int64_t grabbable(const WindowPlacement& wanted, WindowSize minimum, const ScreenRect& area) {
  const ScreenPoint corner = *wanted.corner;
  const std::int64_t across = overlap(corner.x, held(wanted.width, area.width, minimum.width), area.x, area.width);
  const std::int64_t down = overlap(corner.y, kTitleBarHeight, area.y, area.height);
  return across >= kGrabWidth && down >= kGrabHeight ? across * down : 0;
}

// The start on one axis that brings a side held to the area's length back within it.
int within(int start, int length, int area_start, int area_length) {
  return std::max(area_start, std::min(start, area_start + area_length - length));
}

}  // namespace

WindowPlacement place_on_screen(const WindowPlacement& wanted, WindowSize minimum,
                                std::span<const ScreenRect> work_areas) {
  const ScreenRect* primary = nullptr;
  const ScreenRect* home = nullptr;  // the area that shows most of the title bar
  std::int64_t most = 0;
  for (const ScreenRect& area : work_areas) {
    if (area.width <= 0 || area.height <= 0) continue;
    if (!primary) primary = &area;
    if (!wanted.corner) break;
    if (const std::int64_t shown = grabbable(wanted, minimum, area); shown > most) {
      most = shown;
      home = &area;
    }
  }
  if (!primary) return wanted;
  WindowPlacement placed = wanted;
  if (!home) {  // on no monitor: placed as on a first start
    placed.corner.reset();
    home = primary;
  }
  placed.width = held(wanted.width, home->width, minimum.width);
  placed.height = held(wanted.height, home->height, minimum.height);
  if (placed.corner && placed.width < wanted.width)
    placed.corner->x = within(placed.corner->x, placed.width, home->x, home->width);
  if (placed.corner && placed.height < wanted.height)
    placed.corner->y = within(placed.corner->y, placed.height, home->y, home->height);
  return placed;
}

}  // namespace orlenta
