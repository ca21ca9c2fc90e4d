#pragma once
#include "commands/call.h"
#include "commands/command_answer.h"

namespace orlenta {

struct App;

// update_action(action: "status" | "check" | "download" | "install") → the update status.
// "check" answers through the call's responder once its turn in the check lock has come.
CommandAnswer update_action(App& app, const Call& call);

}  // namespace orlenta
