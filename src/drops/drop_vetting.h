#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "drops/skip_counts.h"

namespace orlenta::drops {

struct DroppedFile {
  std::filesystem::path path;
  std::string name;  // valid UTF-8
  std::string type;
  std::uint64_t size = 0;
};

struct VettedDrop {
  std::vector<DroppedFile> accepted;
  std::uint64_t accepted_bytes = 0;
  SkipCounts skipped;
};

// Checks the dropped paths in order against the file limit, the size limit and the
// drop's budget; logs every path it skips.
VettedDrop vet_dropped_paths(const std::vector<std::filesystem::path>& paths);

}  // namespace orlenta::drops
