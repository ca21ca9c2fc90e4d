#include "util/remove_path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>
#include <vector>

namespace orlenta {
namespace fs = std::filesystem;

void remove_path_no_follow(const fs::path& path) {
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  if (ec) return;
  if (fs::is_directory(status)) {
    // A folder its owner may not list or write (a package's bin/ of mode 0555, a share
    // folder of mode 000) would keep its contents; the folder is going, so its mode may.
    constexpr auto owner_all = fs::perms::owner_all;
    if ((status.permissions() & owner_all) != owner_all)
      (void)::fchmodat(AT_FDCWD, path.c_str(), static_cast<mode_t>(status.permissions() | owner_all),
                       AT_SYMLINK_NOFOLLOW);
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      children.push_back(it->path());
    for (const auto& child : children) remove_path_no_follow(child);
  }
  fs::remove(path, ec);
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
