#pragma once
#include "commands/call.h"

namespace orlenta {
struct App;

// Keeps the windows' state from being saved again, closes the account windows (their web
// processes write into the data folder), then deletes accounts.json, app-lock.json and the
// whole application data folder. Failures are skipped one by one; nothing is reported.
void wipe_app_data(App& app);

// reset_app_lock: only from the lock window; wipes the data and restarts the application.
Json reset_app_lock(App& app, const Call& call);

}  // namespace orlenta
