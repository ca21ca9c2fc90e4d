#pragma once
#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

namespace orlenta::linux_platform {

// How the web views on `screen` draw. Without a compositor, the X server asks a window to
// draw again whatever a menu, a prompt or another window uncovers, and a web view that draws
// with hardware acceleration keeps nothing GTK can draw then: the area stays grey until the
// page itself draws again. On such a screen the views draw without hardware acceleration,
// which keeps a picture GTK draws at once; where a compositor keeps every window's picture,
// they keep the engine's own policy.
WebKitHardwareAccelerationPolicy acceleration_policy_for(GdkScreen* screen);

// Has an open view follow `policy` where that means leaving acceleration; answers whether it
// did. The engine reads the policy again only when it next lays the page out: a page that sits
// still (the app pages do) would keep drawing as before for good, and once it has sat still an
// accelerated view has nothing left to show an uncovered area with. So a view that leaves
// acceleration has its page laid out again at once.
// Leaving is one way: a view that draws without acceleration, from its start or since a
// compositor stopped, keeps doing so when one starts. A page given acceleration after some
// seconds without it (one with a sticky, fixed or otherwise layered part) drew nothing more,
// not even once it left acceleration again; only a new page process showed it.
bool follow_acceleration_policy(WebKitWebView* view, WebKitHardwareAccelerationPolicy policy);

}  // namespace orlenta::linux_platform
