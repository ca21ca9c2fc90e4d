#pragma once
// What a window's web view may navigate to, and whether a person or the window's own page
// started it: the engine's questions about navigations, new windows and documents go to the
// window's navigation filter, told apart by the person's presses and the page's own reports;
// failed loads and a page process that ended are kept in the window's record.
#include <webkit2/webkit2.h>

#include <string>

#include "linux/linux_windows.h"

namespace orlenta::linux_platform {

// The engine's navigation API tells the page of its own navigations only (see
// page_watch_script.h); answers whether this engine has it.
bool enable_navigation_api(WebKitSettings* settings);

// Hears the reports of the watch script (see page_watch_script.h) in the view's content manager.
void watch_page_reports(WebKitUserContentManager* manager, LinuxWindows::Entry* e);
// Connects the policy to the signals of the window's web view: its navigations, the windows
// its page opens, the person's presses on it, its page process and its loads.
void watch_navigation(LinuxWindows::Entry* e);

// The window loads an address itself.
void load_own(LinuxWindows::Entry* e, const std::string& url);
// Whether a person started the navigation to `url` that has not been counted yet; counts it.
bool started_by_user(LinuxWindows::Entry* e, const std::string& url);

}  // namespace orlenta::linux_platform
