#include "downloads/download_name.h"

namespace orlenta {
namespace fs = std::filesystem;

fs::path proposed_destination(const std::string& suggested, const fs::path& downloads_dir) {
  // The name comes from the page: only its last component is used, so it cannot point
  // outside the Downloads folder.
  fs::path name = fs::path(suggested).filename();
  if (name.empty() || name == "." || name == "..") name = "download";
  return downloads_dir.empty() ? name : downloads_dir / name;
}

bool occupied_on_disk(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

fs::path free_destination(const fs::path& dest, const std::function<bool(const fs::path&)>& taken) {
  const std::string stem = dest.stem().string();
  const std::string extension = dest.extension().string();  // with its dot, or empty
  fs::path candidate = dest;
  for (unsigned n = 1; occupied_on_disk(candidate) || taken(candidate); ++n)
    candidate.replace_filename(stem + " (" + std::to_string(n) + ")" + extension);
  return candidate;
}

}  // namespace orlenta
