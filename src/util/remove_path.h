#pragma once
#include <filesystem>

namespace orlenta {

// Deletes a file or a folder tree without ever following a symbolic link: a link, at the
// top or inside, is removed as a link. A folder its owner may not list or write is opened
// up to its owner first. Goes on past entries it cannot delete and reports
// nothing.
void remove_path_no_follow(const std::filesystem::path& path);

// Whether any folder from `base` down to `path` (both included) is a symbolic link.
// `path` must lie below `base`.
bool passes_through_link(const std::filesystem::path& base, const std::filesystem::path& path);

}  // namespace orlenta
