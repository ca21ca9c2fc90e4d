#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace orlenta::drops {

// Why files of one drop were not attached.
struct SkipCounts {
  std::size_t over_size_limit = 0;
  std::size_t over_budget = 0;
  std::size_t over_file_limit = 0;
  std::size_t special = 0;  // folders, devices, sockets, pipes
  std::size_t unreadable = 0;
  std::size_t changed = 0;
  std::size_t not_taken = 0;  // streamed, but the page did not keep them
};

// The body of the "Some files were not attached" notice, or none when nothing was skipped.
std::optional<std::string> skip_summary(const SkipCounts& skipped);

}  // namespace orlenta::drops
