#pragma once
#include "commands/call.h"

namespace orlenta {

struct App;

// update_notice(action: "read" | "later" | "open", version?) → the version the update card
// shows, or null. Only the active, focused account window gets anything but null.
Json update_notice(App& app, const Call& call);

}  // namespace orlenta
