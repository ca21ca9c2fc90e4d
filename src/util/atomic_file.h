#pragma once
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace orlenta {

// Writes one chunk of bytes to an open descriptor; answers false on failure (errno set).
// Tests inject a writer that fails half-way.
using ChunkWriter = std::function<bool(int fd, std::string_view bytes)>;

// Replaces `path` with `bytes` so that a crash or a failed write never leaves half a file:
// the bytes go to a temporary sibling, are flushed to disk, then renamed over the file.
// On failure the temporary file is removed, the old file stays whole, and
// std::filesystem::filesystem_error is thrown.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           mode_t mode = 0666, const ChunkWriter& writer = {});

}  // namespace orlenta
