#pragma once
#include <webkit2/webkit2.h>

#include "linux/linux_windows.h"
#include "platform/windows.h"

namespace orlenta::linux_platform {

// A navigation to an about: page, which the engine shows at once, that the page did not say
// it started: a frame's own, or a frame's move of the whole window, which the engine does not
// tell apart. It waits until the page has had its say on its own frames (the page tells of
// a frame it sends there when that script ends, which may be after the engine asked): one
// round trip to the page, at most a second.
// The window's navigation filter then decides on `request`, knowing whether the page sent one
// of its frames there.
void hold_until_page_told(LinuxWindows::Entry* e, WebKitPolicyDecision* decision, platform::NavigationRequest request);

}  // namespace orlenta::linux_platform
