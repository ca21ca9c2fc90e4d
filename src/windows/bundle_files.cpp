#include "windows/bundle_files.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "util/paths.h"
#include "util/read_file.h"
#include "util/utf8.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

std::mutex override_mutex;
std::optional<fs::path> share_override;

}  // namespace

fs::path bundle_share_dir() {
  {
    std::lock_guard g(override_mutex);
    if (share_override) return *share_override;
  }
  return resources_dir().parent_path();
}

void set_bundle_share_dir(std::optional<fs::path> dir) {
  std::lock_guard g(override_mutex);
  share_override = std::move(dir);
}

std::string read_bundle_text(const std::string& relative_path) {
  const fs::path path = bundle_share_dir() / relative_path;
  const auto text = read_whole_file(path);
  if (!text) throw std::runtime_error("could not read " + path.string() + ": " + std::strerror(errno));
  if (!is_valid_utf8(*text))
    throw std::runtime_error("could not read " + path.string() + ": stream did not contain valid UTF-8");
  return *text;
}

}  // namespace orlenta
