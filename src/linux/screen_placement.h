#pragma once
#include <vector>

#include "linux/window_state.h"
#include "platform/windows.h"
#include "windows/window_placement.h"

namespace orlenta::linux_platform {

// The work areas of the default display's monitors, the primary first.
std::vector<ScreenRect> monitor_work_areas();

// The geometry a window made from `spec` is shown at for `wanted` (a saved or a hidden
// window's geometry) on today's monitors: held to them as place_on_screen says. A window
// that cannot be resized keeps its designed size and look.
WindowGeometry on_screen(WindowGeometry wanted, const platform::WindowSpec& spec);

}  // namespace orlenta::linux_platform
