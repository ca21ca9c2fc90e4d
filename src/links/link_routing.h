#pragma once
// Links reaching the account windows: queued per window label, announced to the page,
// taken by the page's link normaliser. Main thread throughout.
#include <string>
#include <vector>

#include "platform/windows.h"

namespace orlenta {
struct App;

// Answers false to refuse: any "file" address, a frame's about: page that the window's own
// document did not send it to once a page has shown, and a top-level document of any origin
// but the web client's, so an account window only ever shows the web client (the window's
// first blank aside; a data: file that a person's click brought passes on to be saved, up to
// kMaxDataFileAddressBytes). Even the web client's own addresses are refused to a move of
// the window that neither its own document nor a person's press started. Another site's
// http(s) address goes to the default browser instead when a person's click or key asked for
// it and the application is unlocked; otherwise the refusal is logged.
bool navigation_filter(App& app, const platform::NavigationRequest& request);

// A page's request for a new window (always refused): when a person's click or key asked for
// it, a WhatsApp link is queued for the window `label` and announced, and another web link
// opens in the default browser (not while locked).
void on_new_window(App& app, const std::string& label, const platform::NewWindowRequest& request);

// The application events that concern links and updates.
struct RunEvent {
  enum class Kind { Resumed, Reopen, Opened };
  Kind kind;
  std::vector<std::string> urls;   // Opened: the links as received
  bool has_visible_windows = true;  // Reopen
};
void on_run_event(App& app, const RunEvent& event);
// Hands the platform's application events to on_run_event.
void connect_run_events(App& app);

// Tells the page of window `label` to fetch its queued links; nothing while locked.
void dispatch_open_links_event(App& app, const std::string& label);

// After an unlock: every window with queued links comes forward and is told again.
void flush_pending_links(App& app);

}  // namespace orlenta
