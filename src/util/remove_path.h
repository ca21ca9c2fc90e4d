#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace orlenta {

// Removal of trees through open folders only: each entry is first opened as a folder,
// relative to the one that holds it and without following a link, and only what is no
// folder is unlinked; a folder's entries are removed relative to it, so a folder swapped for
// a link meanwhile takes nothing outside the tree with it. A link, at the top or inside, is
// removed as a link. A folder its owner may not list or write (a package's bin/ of mode
// 0555, a share folder of mode 000) is opened up to its owner first.
// The walk stays on the mount of the folder it empties: a folder inside it on which
// anything is mounted (another file system, or a bind mount of the same one, which shares
// its device number) is neither entered nor removed. The tree may be of any depth: at most
// kMaxRemovalDescriptors of its folders are held open, and the walk climbs back to a folder
// it closed through "..", only when that is the very folder it left. It goes on past
// entries it cannot delete.
inline constexpr std::size_t kMaxRemovalDescriptors = 64;

// What a removal left besides entries it could not delete, for its caller to log.
struct RemovalLeft {
  std::size_t mount_points = 0;  // folders with something mounted on them, left as they were
  bool moved_away = false;       // a folder was moved out of the tree while it was emptied
  bool any() const { return mount_points > 0 || moved_away; }
};

// Deletes a file or a folder tree. Only the folder that holds it is reached by its path.
RemovalLeft remove_path_no_follow(const std::filesystem::path& path);

// Deletes the entry `name` of the open folder `folder_fd`, a folder with all it holds.
RemovalLeft remove_entry_at(int folder_fd, const std::string& name);

// Deletes everything the open folder `folder_fd` holds; the folder itself stays.
RemovalLeft remove_contents(int folder_fd);

// Whether any folder from `base` down to `path` (both included) is a symbolic link.
// `path` must lie below `base`.
bool passes_through_link(const std::filesystem::path& base, const std::filesystem::path& path);

}  // namespace orlenta
