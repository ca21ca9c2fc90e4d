/*
 * Reads system idle time through the X screen-saver extension. The display is opened on the first
 * call only and kept until destruction, and the mutex guards both that opening and each query.
 */
#include "linux/linux_idle_clock.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace orlenta::linux_platform {

LinuxIdleClock::~LinuxIdleClock() {
  if (display_) XCloseDisplay(display_);
}

std::optional<double> LinuxIdleClock::idle_seconds() {
  std::lock_guard lock(mutex_);
  // A failed open is never retried: tried_ stays set, and every later call returns none.
  if (!tried_) {
    tried_ = true;
    display_ = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0;
    has_extension_ = display_ && XScreenSaverQueryExtension(display_, &event_base, &error_base);
  }
  if (!has_extension_) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nullopt;
  std::optional<double> seconds;
  if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info))
    seconds = static_cast<double>(info->idle) / 1000.0;
  XFree(info);
  return seconds;
}

}  // namespace orlenta::linux_platform
