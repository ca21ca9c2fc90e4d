#pragma once
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace orlenta {

// Writes one chunk of bytes to an open descriptor; answers false on failure (errno set).
// Tests inject a writer that fails half-way.
using ChunkWriter = std::function<bool(int fd, std::string_view bytes)>;

// Creates `path` as a new file that only this user may read or write (0600), never through a
// link and never over anything already there. The open descriptor, or -1 with errno.
int create_new_private_file(const std::filesystem::path& path);

// Replaces `path` with `bytes` so that a crash or a failed write never leaves half a file:
// the bytes go to a new private sibling under a random name, are flushed to disk, then
// renamed over the file, which is then 0600. On failure the temporary file is removed, the
// old file stays whole, and std::filesystem::filesystem_error is thrown.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           const ChunkWriter& writer = {});

}  // namespace orlenta
