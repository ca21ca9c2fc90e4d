#pragma once
#include <gtk/gtk.h>

#include "linux/linux_windows.h"
#include "linux/window_state.h"
#include "platform/windows.h"

namespace orlenta::linux_platform {

// Keeps the window's size and position (or that it is maximized, full screen, undecorated) in
// its entry's geometry while it is shown.
void capture_geometry(LinuxWindows::Entry* e);
// Puts a window made anew where `g` says.
void restore_geometry(GtkWindow* window, const WindowGeometry& g);
// Holds a window that cannot be resized to its designed size, and a resizable one to its least.
void set_size_limits(GtkWindow* window, const platform::WindowSpec& spec);
// Lays out a window that is not shown yet at the size it will be shown at.
void lay_out_unshown(GtkWindow* window);

}  // namespace orlenta::linux_platform
