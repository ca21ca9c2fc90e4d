#pragma once
#include <filesystem>
#include <optional>

namespace orlenta {

// The install tree around an executable at <root>/bin/<exe>: <root>, accepted only when the
// executable's folder is named "bin" and <root>/share/orlenta-archive is a folder (the build
// tree has the same shape). None otherwise, or when the path has too few levels.
std::optional<std::filesystem::path> app_bundle_of_exe(const std::filesystem::path& exe);

}  // namespace orlenta
