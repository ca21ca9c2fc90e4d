#include "util/remove_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace orlenta {
namespace fs = std::filesystem;
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Gives a folder its owner's rwx, so that it can be listed and emptied; the folder is
// going, so its mode may. Only the owner (or root) can; for anyone else this does nothing.
void open_up(int folder_fd) {
  struct stat st{};
  if (::fstat(folder_fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
    (void)::fchmod(folder_fd, (st.st_mode & 07777) | S_IRWXU);
}

// The folder `name` of `parent_fd`, opened for listing without following a link, or -1
// when it is no folder (a link or a file put in its place meanwhile) or, when `device` is
// given, of another device.
// A folder its owner may not read is first held by a handle that cannot list it, opened
// up through that handle, and then opened for listing through it: never by its name again.
int open_folder(int parent_fd, const char* name, std::optional<dev_t> device) {
  int fd = ::openat(parent_fd, name, kFolderFlags);
  if (fd < 0 && errno == EACCES) {
    const int handle = ::openat(parent_fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return -1;
    struct stat st{};
    if (::fstat(handle, &st) == 0 && (!device || st.st_dev == *device)) {
      // fchmod takes no such handle; its /proc name is the handle's folder, not a path.
      const std::string self = "/proc/self/fd/" + std::to_string(handle);
      if (::chmod(self.c_str(), (st.st_mode & 07777) | S_IRWXU) == 0)
        fd = ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ::close(handle);
  }
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || (device && st.st_dev != *device)) {
    ::close(fd);
    return -1;
  }
  open_up(fd);
  return fd;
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

// A folder being emptied: its descriptor, its names, how far it got, its own name.
struct Level {
  Level(int fd, std::string name) : fd(fd), names(names_in(fd)), name(std::move(name)) {}
  Level(Level&& other) noexcept
      : fd(std::exchange(other.fd, -1)), names(std::move(other.names)), next(other.next), name(std::move(other.name)) {}
  Level& operator=(Level&&) = delete;
  ~Level() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
  std::vector<std::string> names;
  std::size_t next = 0;
  std::string name;
};

}  // namespace

void remove_contents(int folder_fd) {
  struct stat top{};
  if (::fstat(folder_fd, &top) != 0) return;
  open_up(folder_fd);
  const int own = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  // An explicit stack, bounded, in place of recursion: a deep tree costs neither the
  // thread's stack nor more than kMaxRemovalDepth descriptors.
  std::vector<Level> stack;
  stack.emplace_back(own, "");
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.names.size()) {
      const std::string name = std::move(level.name);
      stack.pop_back();
      // Emptied through its descriptor; if its name now holds something else, that is
      // removed only when it is an empty folder too.
      if (!stack.empty()) (void)::unlinkat(stack.back().fd, name.c_str(), AT_REMOVEDIR);
      continue;
    }
    const std::string name = level.names[level.next++];
    const int parent = level.fd;
    // A file or a link goes at once; a folder answers EISDIR.
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno != EISDIR) continue;
    if (stack.size() >= kMaxRemovalDepth) continue;
    const int child = open_folder(parent, name.c_str(), top.st_dev);
    if (child < 0) {
      (void)::unlinkat(parent, name.c_str(), 0);  // a link or a file in its place by now
      continue;
    }
    stack.emplace_back(child, name);
  }
}

void remove_entry_at(int folder_fd, const std::string& name) {
  if (::unlinkat(folder_fd, name.c_str(), 0) == 0 || errno != EISDIR) return;
  const int fd = open_folder(folder_fd, name.c_str(), std::nullopt);
  if (fd < 0) {
    (void)::unlinkat(folder_fd, name.c_str(), 0);
    return;
  }
  remove_contents(fd);
  ::close(fd);
  (void)::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
}

void remove_path_no_follow(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  const fs::path target = normal.has_filename() ? normal : normal.parent_path();
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return;
  const fs::path holder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int folder_fd = ::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  remove_entry_at(folder_fd, name);
  ::close(folder_fd);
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
