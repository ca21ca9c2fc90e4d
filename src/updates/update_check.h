#pragma once
#include <optional>
#include <string>

namespace orlenta {

struct App;

// The one routine every update trigger runs: asks the updater for a release and records
// the answer. Unforced checks are skipped within 45 seconds of the last one; every check is
// skipped while a download, a finished download or an install is under way. None on success
// (skipped included), else the error text. Blocks; call it off the main thread.
std::optional<std::string> check_for_update(App& app, bool force);

// Whether the download address has the manifest endpoint's origin and no credentials.
bool download_address_allowed(const std::string& download_url, const class Url& endpoint);

}  // namespace orlenta
