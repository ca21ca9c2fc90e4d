#pragma once
#include <filesystem>

#include "commands/call.h"

namespace orlenta {
struct App;

// Closes the account windows (their web processes write into the data folder), then
// deletes accounts.json, app-lock.json and the whole application data folder. Failures
// are skipped one by one; nothing is reported.
void wipe_app_data(App& app);

// Deletes a file or a folder tree without ever following a symbolic link: a link, at the
// top or inside, is removed as a link. Goes on past entries it cannot delete.
void remove_path_no_follow(const std::filesystem::path& path);

// reset_app_lock: only from the lock window; wipes the data and restarts the application.
Json reset_app_lock(App& app, const Call& call);

}  // namespace orlenta
