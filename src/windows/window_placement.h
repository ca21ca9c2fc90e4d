#pragma once
#include <optional>
#include <span>

namespace orlenta {

// A rectangle on the desktop, in the screen's logical pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct ScreenPoint {
  int x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// A window's size and, when it has one, the corner of its frame.
struct WindowPlacement {
  int width = 0, height = 0;
  std::optional<ScreenPoint> corner;
  bool operator==(const WindowPlacement&) const = default;
};

struct WindowSize {
  int width = 0, height = 0;
};

// Where a window that asks for `wanted` goes on monitors whose work areas are given (the
// primary first), so that it comes back where a person can see and grab it. Its size is held
// to its monitor's work area, never below `minimum`. A corner that leaves too little of the
// title bar on any work area to grab it (a monitor no longer there, a damaged file) is
// dropped: the window is placed as on a first start, on the primary monitor. A window whose
// size was held is moved into its work area along that side. With no work area known,
// nothing changes.
WindowPlacement place_on_screen(const WindowPlacement& wanted, WindowSize minimum,
                                std::span<const ScreenRect> work_areas);

}  // namespace orlenta
