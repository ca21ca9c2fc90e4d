/*
 * Reports the unlock state, with a missing lock state counting as unlocked, and turns a locked
 * state into a CommandError.
 */
#include "lock/lock_guard.h"

#include "core/app.h"
#include "commands/call.h"
#include "lock/lock_state.h"

namespace orlenta {

bool is_unlocked(const App& app) { return !app.lock || app.lock->unlocked(); }

void ensure_unlocked(const App& app) {
  if (!is_unlocked(app)) throw CommandError("locked");
}

}  // namespace orlenta
