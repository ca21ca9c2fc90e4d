/*
 * Finds the install root from an executable's path by checking the bin-folder shape and the
 * archive's share folder.
 */
#include "core/app_bundle.h"

#include <system_error>

namespace orlenta {
namespace fs = std::filesystem;

std::optional<fs::path> app_bundle_of_exe(const fs::path& exe) {
  fs::path bin = exe.parent_path();
  if (!exe.has_filename() || bin.filename() != "bin") return std::nullopt;
  fs::path root = bin.parent_path();
  if (root.empty()) return std::nullopt;
  std::error_code ec;
  // A filesystem error counts as absent.
  if (!fs::is_directory(root / "share" / "orlenta-archive", ec)) return std::nullopt;
  return root;
}

}  // namespace orlenta
