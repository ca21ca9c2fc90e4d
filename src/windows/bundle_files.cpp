#include "windows/bundle_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "util/paths.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

std::mutex override_mutex;
std::optional<fs::path> share_override;

bool is_valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("could not read " + path.string() + ": " + std::strerror(errno));
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("could not read " + path.string() + ": " + std::strerror(errno));
  if (!is_valid_utf8(text))
    throw std::runtime_error("could not read " + path.string() + ": stream did not contain valid UTF-8");
  return text;
}

}  // namespace orlenta
