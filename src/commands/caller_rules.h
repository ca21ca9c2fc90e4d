#pragma once
// The commands' own caller checks, a second guard behind the permission table.
#include "commands/call.h"
#include "core/account_label.h"

namespace orlenta {

// The settings-side commands are not for the web client's windows: "forbidden".
inline void refuse_account_windows(const Call& call) {
  if (is_account_label(call.caller.label)) throw CommandError("forbidden");
}

// Unlocking and resetting answer the lock window only: "forbidden" for every other caller.
inline void require_lock_window(const Call& call) {
  if (call.caller.label != "lock") throw CommandError("forbidden");
}

}  // namespace orlenta
