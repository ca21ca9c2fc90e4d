#include "util/paths.h"

#include <cstdlib>
#include <stdexcept>

namespace orlenta {
namespace fs = std::filesystem;

std::optional<fs::path> app_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return fs::path(xdg) / kBundleIdentifier;
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local/share" / kBundleIdentifier;
  return std::nullopt;
}

fs::path ensure_app_data_dir() {
  auto dir = app_data_dir();
  if (!dir) throw std::runtime_error("no home folder");
  fs::create_directories(*dir);
  return *dir;
}

fs::path config_file_path(const char* name) { return ensure_app_data_dir() / name; }

std::optional<fs::path> executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

fs::path share_dir_of_exe(const fs::path& exe) {
  return exe.parent_path().parent_path() / "share" / "orlenta-archive";
}

fs::path resources_dir() {
  auto exe = executable_path();
  return exe ? share_dir_of_exe(*exe) / "resources" : fs::path("resources");
}

}  // namespace orlenta
