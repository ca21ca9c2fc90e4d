#pragma once
#include <optional>
#include <string>

#include "platform/windows.h"

namespace orlenta {
struct App;

// An account window's close request: hides it (close to tray) or locks the application
// (lock on hide); answers whether the window may close.
bool handle_account_close_request(App& app, const std::string& label);
// An account window's events: gaining the focus makes it the active account window.
void handle_account_window_event(App& app, const platform::WindowEvent& event);

// Show, un-minimize and focus the window when it exists; errors ignored.
void bring_window_to_front(App& app, const std::string& label);
// The account window show_primary_window reveals: the active one when it exists, else any
// account window; none without account windows.
std::optional<std::string> primary_account_window(App& app);
// The lock window while locked; else the active account window, any account window,
// or an existing settings window.
void show_primary_window(App& app);
// Hides the active account window when visible, else show_primary_window.
void toggle_active_window(App& app);
// Shows and focuses the archive window, building it when needed.
void show_archive_window(App& app);

}  // namespace orlenta
