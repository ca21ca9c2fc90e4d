#pragma once
// Who started a navigation of a window's web view, from what the window knows when the engine
// asks about it or when it ends: the application's own loads, its page's word and the window's
// state. The engine names no frame, so a frame's doing is whatever none of these vouches for.
#include <chrono>
#include <string>

#include "linux/linux_windows.h"

namespace orlenta::linux_platform {

using NavigationClock = std::chrono::steady_clock;

// Navigations that no page of another party can be behind: the application's own loads of
// `key` (a url_key), the window's first page, its engine's error page and a page whose
// process ended. A reload, a step through history or a redirect names no frame, so none of
// them counts by itself: the page tells of its own. Without the engine's word on the page's
// own moves, every navigation counts as the window's own, as it did before it could be told.
bool started_by_window(LinuxWindows::Entry* e, const std::string& key, NavigationClock::time_point now);

// Whether the page told of its step through the window's history to the entry at `key`. Only
// a step through history (`history_step`) takes that word: a frame's move to the entry's
// address is no step of the page's.
bool page_stepped_to(LinuxWindows::Entry* e, const std::string& key, bool history_step,
                     NavigationClock::time_point now);

// A step through history held until the page had its say: it goes when the page told of it,
// and is then the page's own for its document too.
bool let_held_step_go(LinuxWindows::Entry* e, const std::string& key, bool user_action,
                      NavigationClock::time_point now);

// Makes sure the window's navigation to `key` is under way: a document that loaded nothing
// (about:blank, a page kept from history), or one stopped or failed before its request went
// out, is the window's latest navigation to its address.
void window_navigation_under_way(LinuxWindows::Entry* e, const std::string& key, NavigationClock::time_point now);

// Whether the window's navigation to `key` under way (one that failed) was its own: the
// application's, its page's or a person's.
bool window_navigation_was_own(LinuxWindows::Entry* e, const std::string& key, NavigationClock::time_point now);

}  // namespace orlenta::linux_platform
