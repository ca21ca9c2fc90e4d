#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace orlenta::drops {

inline constexpr std::size_t kFileLimit = 200;
inline constexpr std::uint64_t kFileSizeLimit = 500ull * 1024 * 1024;
inline constexpr std::uint64_t kDropBudget = 500ull * 1024 * 1024;
inline constexpr std::uint64_t kLargeDropNotice = 32ull * 1024 * 1024;
inline constexpr std::size_t kReadSize = 49'152;
// A multiple of 3, so every part is complete base64 of its own and only a file's last
// part carries padding.
inline constexpr std::size_t kPartSize = (std::size_t{1} << 23) - 2;
inline constexpr std::size_t kPartsPerChunk = 2;
inline constexpr std::chrono::seconds kTargetReplyWait{8};
// How long the page may take to run one feed message before the drop is given up. A chunk
// carries about 22 MB of text, which even a busy page takes in well under a second.
inline constexpr std::chrono::seconds kMessageReplyWait{15};
inline constexpr std::chrono::seconds kChunkReplyWait{30};

}  // namespace orlenta::drops
