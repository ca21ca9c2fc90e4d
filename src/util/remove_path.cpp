#include "util/remove_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace orlenta {
namespace fs = std::filesystem;
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Where an open folder lies, and which folder it is.
struct Place {
  std::uint32_t device_major = 0, device_minor = 0;
  std::uint64_t inode = 0;
  std::optional<std::uint64_t> mount;  // told by kernels from 5.8 on
  bool mount_root = false;

  bool same_folder(const Place& other) const {
    return device_major == other.device_major && device_minor == other.device_minor && inode == other.inode;
  }
  // Whether this folder, found below `top`, lies on another mount than `top`.
  bool on_another_mount_than(const Place& top) const {
    return mount_root || device_major != top.device_major || device_minor != top.device_minor ||
           (mount && top.mount && *mount != *top.mount);
  }
};

std::optional<Place> place_of(int fd) {
  struct statx sx{};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &sx) != 0) return std::nullopt;
  Place place;
  place.device_major = sx.stx_dev_major;
  place.device_minor = sx.stx_dev_minor;
  place.inode = sx.stx_ino;
  if (sx.stx_mask & STATX_MNT_ID) place.mount = sx.stx_mnt_id;
  place.mount_root = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return place;
}

// Gives a folder its owner's rwx, so that it can be listed and emptied; the folder is
// going, so its mode may. Only the owner (or root) can; for anyone else this does nothing.
void open_up(int folder_fd) {
  struct stat st{};
  if (::fstat(folder_fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
    (void)::fchmod(folder_fd, (st.st_mode & 07777) | S_IRWXU);
}

struct OpenedFolder {
  int fd = -1;  // -1: no folder (a file, or a link, even to a folder) or gone
  std::optional<Place> place;
  bool mount_point = false;  // a folder, but on another mount than the walk's: not opened
};

// The folder `name` of `parent_fd`, opened for listing without following a link. With
// `within`, a folder on another mount than `within` is closed again and reported.
// A folder its owner may not read is first held by a handle that cannot list it, opened
// up through that handle, and then opened for listing through it: never by its name again.
OpenedFolder open_folder(int parent_fd, const char* name, const Place* within) {
  int fd = ::openat(parent_fd, name, kFolderFlags);
  if (fd < 0 && errno == EACCES) {
    const int handle = ::openat(parent_fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return {};
    const auto place = place_of(handle);
    if (place && within && place->on_another_mount_than(*within)) {
      ::close(handle);
      return {-1, place, true};
    }
    struct stat st{};
    if (place && ::fstat(handle, &st) == 0) {
      // fchmod takes no such handle; its /proc name is the handle's folder, not a path.
      const std::string self = "/proc/self/fd/" + std::to_string(handle);
      if (::chmod(self.c_str(), (st.st_mode & 07777) | S_IRWXU) == 0)
        fd = ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ::close(handle);
  }
  if (fd < 0) return {};
  const auto place = place_of(fd);
  if (!place || (within && place->on_another_mount_than(*within))) {
    ::close(fd);
    return {-1, place, place.has_value()};
  }
  open_up(fd);
  return {fd, place, false};
}

// The names in an open folder, read through a copy of its descriptor.
std::vector<std::string> names_in(int folder_fd) {
  std::vector<std::string> names;
  const int copy = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// A folder being emptied: its descriptor (-1 while closed to spare descriptors), which
// folder it is, its names, how far it got, its own name.
struct Level {
  Level(int fd, const Place& place, std::string name)
      : fd(fd), place(place), names(names_in(fd)), name(std::move(name)) {}
  Level(Level&& other) noexcept
      : fd(std::exchange(other.fd, -1)),
        place(other.place),
        names(std::move(other.names)),
        next(other.next),
        name(std::move(other.name)) {}
  Level& operator=(Level&&) = delete;
  ~Level() { close(); }
  void close() {
    if (fd >= 0) ::close(std::exchange(fd, -1));
  }
  int fd;
  Place place;
  std::vector<std::string> names;
  std::size_t next = 0;
  std::string name;
};

// Opens `level` again as the folder that holds the open folder `below_fd`, when it still is.
bool reopen_from_below(Level& level, int below_fd) {
  const int fd = ::openat(below_fd, "..", kFolderFlags);
  if (fd < 0) return false;
  const auto place = place_of(fd);
  if (!place || !place->same_folder(level.place)) {
    ::close(fd);
    return false;
  }
  level.fd = fd;
  return true;
}

}  // namespace

RemovalLeft remove_contents(int folder_fd) {
  RemovalLeft left;
  const auto top = place_of(folder_fd);
  if (!top) return left;
  open_up(folder_fd);
  const int own = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return left;
  // An explicit stack in place of recursion, so that a deep tree costs no thread stack.
  // Only its deepest folders stay open: the top and those from `first_open` down.
  std::vector<Level> stack;
  stack.emplace_back(own, *top, "");
  std::size_t first_open = 1;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.names.size()) {
      if (stack.size() == 1) break;
      Level& parent = stack[stack.size() - 2];
      if (parent.fd < 0) {
        if (!reopen_from_below(parent, level.fd)) {
          // Moved out of the folders it was found in: those closed above it are out of
          // reach, and what else they hold stays.
          left.moved_away = true;
          while (stack.size() > 1) stack.pop_back();
          first_open = 1;
          continue;
        }
        first_open = stack.size() - 2;
      }
      const std::string name = std::move(level.name);
      stack.pop_back();
      // Emptied through its descriptor; if its name now holds something else, that is
      // removed only when it is an empty folder too.
      (void)::unlinkat(stack.back().fd, name.c_str(), AT_REMOVEDIR);
      continue;
    }
    const std::string name = level.names[level.next++];
    const int parent = level.fd;
    const OpenedFolder child = open_folder(parent, name.c_str(), &*top);
    if (child.mount_point) {
      ++left.mount_points;
      continue;
    }
    if (child.fd < 0) {
      (void)::unlinkat(parent, name.c_str(), 0);  // a file or a link
      continue;
    }
    stack.emplace_back(child.fd, *child.place, name);
    if (stack.size() - first_open + 1 > kMaxRemovalDescriptors) stack[first_open++].close();
  }
  return left;
}

RemovalLeft remove_entry_at(int folder_fd, const std::string& name) {
  const OpenedFolder folder = open_folder(folder_fd, name.c_str(), nullptr);
  if (folder.fd < 0) {
    (void)::unlinkat(folder_fd, name.c_str(), 0);
    return {};
  }
  const RemovalLeft left = remove_contents(folder.fd);
  ::close(folder.fd);
  (void)::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
  return left;
}

RemovalLeft remove_path_no_follow(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  const fs::path target = normal.has_filename() ? normal : normal.parent_path();
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return {};
  const fs::path holder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int folder_fd = ::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return {};
  const RemovalLeft left = remove_entry_at(folder_fd, name);
  ::close(folder_fd);
  return left;
}

bool passes_through_link(const fs::path& base, const fs::path& path) {
  fs::path current = base;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(current, ec))) return true;
  for (const auto& part : path.lexically_relative(base)) {
    current /= part;
    if (fs::is_symlink(fs::symlink_status(current, ec))) return true;
  }
  return false;
}

}  // namespace orlenta
