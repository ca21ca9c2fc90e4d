#pragma once
#include <webkit2/webkit2.h>

#include <functional>

#include "linux/linux_windows.h"

namespace orlenta::linux_platform {

// A navigation that only the page's word can let through, when the engine may ask about it
// before the page has had its say (the page tells of what its script started when that script
// ends): it waits one round trip to the page, at most a second, then `allowed` decides it.
// Nothing is decided for a window that went in the meantime: the navigation is refused.
void hold_until_page_told(LinuxWindows::Entry* e, WebKitPolicyDecision* decision, std::function<bool()> allowed);

}  // namespace orlenta::linux_platform
