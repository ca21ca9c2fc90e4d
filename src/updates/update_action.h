#pragma once
#include "commands/call.h"

namespace orlenta {

struct App;

// update_action(action: "status" | "check" | "download" | "install") → the update status.
Json update_action(App& app, const Call& call);

}  // namespace orlenta
