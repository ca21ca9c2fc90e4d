#include "updates/staging_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands/io_error_text.h"
#include "log/removal_log.h"
#include "updates/update_error.h"
#include "util/random_hex.h"
#include "util/remove_path.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kRandomBytes = 6;

std::string staging_prefix(const fs::path& root) {
  // Appended: GCC 12 takes `"." + name` for an overlapping copy (-Wrestrict).
  return std::string(".").append(root.filename().string()).append(".update-");
}

bool is_staging_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  const std::string_view tail = name.substr(prefix.size());
  return tail.size() == 2 * kRandomBytes &&
         std::ranges::all_of(tail, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

[[noreturn]] void fail(int error) {
  throw UpdateError("Cannot install the update: " + io_error_text(std::error_code(error, std::generic_category())));
}

// The folder that holds `install_root`, open for the names beside the tree.
int open_holder(const fs::path& install_root) {
  const fs::path parent = install_root.parent_path();
  return ::open((parent.empty() ? fs::path(".") : parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The folder `name` of `holder_fd`, opened without following a link and locked for this
// open, or -1 when it is not a folder, is gone, or another open holds it.
int lock_folder(int holder_fd, const std::string& name) {
  const int fd = ::openat(holder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened{}, named{};
  // Locked, it must still be the folder of that name: a sweep may have removed it between
  // its making and its opening.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
      ::fstatat(holder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino)
    return fd;
  ::close(fd);
  return -1;
}

// Whether this user owns the open folder: one that another user made, where they may write
// the folder that holds the tree, is theirs to remove.
bool owned_by_me(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
}

}  // namespace

StagingFolder::StagingFolder(const fs::path& install_root) : holder_fd_(open_holder(install_root)) {
  if (holder_fd_ < 0) fail(errno);
  const std::string prefix = staging_prefix(install_root);
  // A sweep that takes the new folder first, in the moment before it is locked, costs a name.
  for (int attempt = 0; attempt < 3 && lock_fd_ < 0; ++attempt) {
    name_ = prefix + random_hex(kRandomBytes);
    if (::mkdirat(holder_fd_, name_.c_str(), 0755) != 0) {
      const int error = errno;
      ::close(holder_fd_);
      fail(error);
    }
    lock_fd_ = lock_folder(holder_fd_, name_);
  }
  if (lock_fd_ < 0) {
    ::close(holder_fd_);
    fail(EBUSY);
  }
  path_ = install_root.parent_path() / name_;
}

StagingFolder::~StagingFolder() {
  // After a swap the name holds the old tree, no longer the locked folder; it goes whoever
  // owns it (a tree shared by a group, say), as the install has just replaced it.
  log_removal_left("updates: a staging folder", remove_entry_at(holder_fd_, name_));
  ::close(lock_fd_);
  ::close(holder_fd_);
}

void sweep_staging_folders(const fs::path& install_root) {
  const int holder_fd = open_holder(install_root);
  if (holder_fd < 0) return;
  const std::string prefix = staging_prefix(install_root);
  std::vector<std::string> found;
  const int listing = ::fcntl(holder_fd, F_DUPFD_CLOEXEC, 0);
  if (DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
    while (const dirent* entry = ::readdir(dir))
      if (is_staging_name(entry->d_name, prefix)) found.emplace_back(entry->d_name);
    ::closedir(dir);
  } else if (listing >= 0) {
    ::close(listing);
  }
  for (const std::string& name : found) {
    const int fd = lock_folder(holder_fd, name);
    if (fd < 0) continue;  // not a folder, or an install holds it
    if (owned_by_me(fd)) {
      // Through the locked descriptor, then the emptied name.
      log_removal_left("updates: a leftover staging folder", remove_contents(fd));
      (void)::unlinkat(holder_fd, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
  }
  ::close(holder_fd);
}

}  // namespace orlenta
