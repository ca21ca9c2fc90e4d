/*
 * Finds the program's data folder and bundle files from the environment and /proc, and creates
 * private folders. ensure_app_data_dir and config_file_path go through ensure_private_dir, whose
 * error-code form does the work while the throwing form wraps it.
 */
#include "util/paths.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>

namespace orlenta {
namespace fs = std::filesystem;

std::optional<fs::path> app_data_dir() {
  // An empty XDG_DATA_HOME counts as unset, and so does an empty HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return fs::path(xdg) / kBundleIdentifier;
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local/share" / kBundleIdentifier;
  return std::nullopt;
}

fs::path ensure_app_data_dir() {
  auto dir = app_data_dir();
  if (!dir) throw std::runtime_error("no home folder");
  ensure_private_dir(*dir);
  return *dir;
}

void ensure_private_dir(const fs::path& dir, std::error_code& ec) {
  ec.clear();
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (ec) return;
  // EEXIST is no error here, because an existing folder is tightened below instead.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    ec.assign(errno, std::generic_category());
    return;
  }
  const fs::perms now = fs::status(dir, ec).permissions();
  if (ec) return;
  // The mode is replaced only when a group or other bit is set, keeping the owner bits alone: 0755
  // becomes 0700.
  if ((now & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
    fs::permissions(dir, now & fs::perms::owner_all, fs::perm_options::replace, ec);
}

void ensure_private_dir(const fs::path& dir) {
  std::error_code ec;
  ensure_private_dir(dir, ec);
  if (ec) throw fs::filesystem_error("create folder", dir, ec);
}

fs::path config_file_path(const char* name) { return ensure_app_data_dir() / name; }

std::optional<fs::path> executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

fs::path share_dir_of_exe(const fs::path& exe) {
  // Two parent steps: /opt/x/bin/orlenta-archive gives /opt/x/share/orlenta-archive.
  return exe.parent_path().parent_path() / "share" / "orlenta-archive";
}

fs::path resources_dir() {
  auto exe = executable_path();
  // Without /proc/self/exe, a relative "resources" is returned, resolved against the working
  // directory.
  return exe ? share_dir_of_exe(*exe) / "resources" : fs::path("resources");
}

}  // namespace orlenta
