#pragma once
#include <filesystem>
#include <string>

namespace orlenta {

// Removal of trees through open folders only: each folder is opened relative to the one
// that holds it without following a link, and its entries are removed relative to it, so
// a folder swapped for a link meanwhile takes nothing outside the tree with it. A link, at
// the top or inside, is removed as a link. A folder its owner may not list or write (a
// package's bin/ of mode 0555, a share folder of mode 000) is opened up to its owner first.
// Folders below kMaxRemovalDepth, and those of another file system, are left. All of it
// goes on past entries it cannot delete and reports nothing.
inline constexpr std::size_t kMaxRemovalDepth = 128;

// Deletes a file or a folder tree. Only the folder that holds it is reached by its path.
void remove_path_no_follow(const std::filesystem::path& path);

// Deletes the entry `name` of the open folder `folder_fd`, a folder with all it holds.
void remove_entry_at(int folder_fd, const std::string& name);

// Deletes everything the open folder `folder_fd` holds; the folder itself stays.
void remove_contents(int folder_fd);

// Whether any folder from `base` down to `path` (both included) is a symbolic link.
// `path` must lie below `base`.
bool passes_through_link(const std::filesystem::path& base, const std::filesystem::path& path);

}  // namespace orlenta
