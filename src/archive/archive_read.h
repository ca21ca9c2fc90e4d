#pragma once
// The archive window's view of the archive: the newest records decrypted, the count,
// and clearing everything.
#include <cstdint>
#include <string>

#include "util/json.h"

namespace orlenta {

struct App;

inline constexpr std::uint32_t kArchiveListMax = 1000;

// The newest `limit` readable records (at least 1, at most 1,000), newest first. A record
// that cannot be read back is skipped and counted in the log. `interactive` may show the
// keyring's prompt and records this build's approval. Answers the array as compact JSON
// text, byte for byte what the JSON writer would dump for it.
std::string list_archive(App& app, std::uint32_t limit, bool interactive);
// {count, encrypted, key_store, needs_access}; without access the count is 0.
Json archive_status(App& app);
// Deletes every record and rebuilds the file; null.
Json clear_archive(App& app);

}  // namespace orlenta
