#pragma once
#include <optional>
#include <string>

#include "updates/check_lock.h"

namespace orlenta {

struct App;

// The one routine every update trigger runs: asks the updater for a release and records
// the answer. Unforced checks are skipped within 45 seconds of the last one; every check is
// skipped while a download, a finished download or an install is under way.
// Returns at once: the check waits for the check lock without a thread and runs on the
// blocking-work pool; `done` (may be empty) gets the outcome there. Any thread may call it.
void check_for_update(App& app, bool force, CheckDone done);

// The same, waiting for the outcome. Only for threads of their own (the background update
// tasks), never for a runtime worker or the main thread.
CheckOutcome check_for_update_and_wait(App& app, bool force);

// Whether the download address has the manifest endpoint's origin and no credentials.
bool download_address_allowed(const std::string& download_url, const class Url& endpoint);

}  // namespace orlenta
