#pragma once
// Opening the archive: the keyring key, the database and its schema, in a mode that
// never prompts (background work) or one that may (the user's access request).
#include <memory>

#include "archive/archive_state.h"

namespace orlenta {

struct App;

inline constexpr const char* kKeyringService = "com.tovan.orlentaarchive";
inline constexpr const char* kKeyringAccount = "message-archive-aes256-key";
inline constexpr auto kDeniedOpenBackOff = std::chrono::seconds(60);

// The registered archive state; "archive state is unavailable" before it exists.
ArchiveState& archive_state(App& app);

// A new store, or null for "no access" (no usable key without user interaction).
// Errors are thrown as CommandError with their text.
std::unique_ptr<ArchiveStore> open_archive_store(App& app, bool interactive);

// With the state's lock held: the open store, or null for "no access". A non-interactive
// call within a minute of the last denial tries nothing.
ArchiveStore* ensure_store_open(ArchiveFields& fields, App& app, bool interactive);

}  // namespace orlenta
