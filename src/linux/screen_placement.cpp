/*
 * Collects the usable work area of each monitor on the default GDK display and fits a requested
 * window geometry onto the current screens. on_screen first pins a window that cannot be resized
 * to its designed size and look, then passes its size and optional corner to place_on_screen and
 * copies the result back.
 */
#include "linux/screen_placement.h"

#include <gdk/gdk.h>

namespace orlenta::linux_platform {

std::vector<ScreenRect> monitor_work_areas() {
  std::vector<ScreenRect> areas;
  GdkDisplay* display = gdk_display_get_default();
  // With no display the list is empty, so place_on_screen gets no areas at all.
  if (!display) return areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  auto add = [&](GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    areas.push_back({area.x, area.y, area.width, area.height});
  };
  if (primary) add(primary);
  // The primary monitor was added first and is skipped here so it is not listed twice; with no
  // primary, the monitors are taken in index order.
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i); monitor != primary) add(monitor);
  return areas;
}

WindowGeometry on_screen(WindowGeometry wanted, const platform::WindowSpec& spec) {
  WindowSize minimum{spec.min_width, spec.min_height};
  if (!spec.resizable) {
    wanted.width = minimum.width = spec.width;
    wanted.height = minimum.height = spec.height;
    wanted.decorated = spec.decorations;
    wanted.maximized = wanted.fullscreen = false;
  }
  WindowPlacement placement{wanted.width, wanted.height, std::nullopt};
  // A corner is passed only when both coordinates are known; a lone x or y is dropped.
  if (wanted.x && wanted.y) placement.corner = ScreenPoint{*wanted.x, *wanted.y};
  const std::vector<ScreenRect> areas = monitor_work_areas();
  placement = place_on_screen(placement, minimum, areas);
  wanted.width = placement.width;
  wanted.height = placement.height;
  wanted.x = placement.corner ? std::optional(placement.corner->x) : std::nullopt;
  wanted.y = placement.corner ? std::optional(placement.corner->y) : std::nullopt;
  return wanted;
}

}  // namespace orlenta::linux_platform
