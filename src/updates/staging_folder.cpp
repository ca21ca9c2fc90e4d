#include "updates/staging_folder.h"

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

// The folder at `path`, opened without following a link and locked for this open, or -1
// when it is not a folder, is gone, or another open holds it.
int lock_folder(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened{}, named{};
  // Locked, it must still be the folder of that name: a sweep may have removed it between
  // its making and its opening.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
    return fd;
  ::close(fd);
  return -1;
}

}  // namespace

StagingFolder::StagingFolder(const fs::path& install_root) {
  const fs::path parent = install_root.parent_path();
  const std::string prefix = staging_prefix(install_root);
  // A sweep that takes the new folder first, in the moment before it is locked, costs a name.
  for (int attempt = 0; attempt < 3 && lock_fd_ < 0; ++attempt) {
    path_ = parent / (prefix + random_hex(kRandomBytes));
    if (::mkdir(path_.c_str(), 0755) != 0) fail(errno);
    lock_fd_ = lock_folder(path_);
  }
  if (lock_fd_ < 0) fail(EBUSY);
}

StagingFolder::~StagingFolder() {
  remove_path_no_follow(path_);
  ::close(lock_fd_);
}

void sweep_staging_folders(const fs::path& install_root) {
  const fs::path parent = install_root.parent_path();
  const std::string prefix = staging_prefix(install_root);
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
    if (is_staging_name(it->path().filename().string(), prefix)) found.push_back(it->path());
  for (const fs::path& folder : found) {
    const int fd = lock_folder(folder);
    if (fd < 0) continue;  // not a folder, or an install holds it
    remove_path_no_follow(folder);
    ::close(fd);
  }
}

}  // namespace orlenta
