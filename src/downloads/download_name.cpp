#include "downloads/download_name.h"

#include <algorithm>
#include <cctype>

#include "util/utf8.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

// Control characters and the line and paragraph separators end lines or vanish where the
// name is shown; embeddings, overrides and isolates reorder it, so "report\u202Efdp.exe"
// would show as "reportexe.pdf".
bool replaced_in_names(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The stem's own last extension when it is a short one of letters and digits, such as the
// ".tar" of "x.tar"; empty otherwise.
std::string_view inner_extension(std::string_view stem) {
  const auto dot = stem.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = stem.substr(dot);
  const bool short_word = extension.size() >= 2 && extension.size() <= 5 &&
                          std::ranges::all_of(extension.substr(1), [](unsigned char c) { return std::isalnum(c); });
  return short_word ? extension : std::string_view{};
}

}  // namespace

std::string clean_file_name(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char32_t c : decode_utf8(to_valid_utf8(name)).value_or(std::vector<char32_t>{})) {
    if (replaced_in_names(c)) out += '_';
    else append_utf8(out, c);
  }
  return out;
}

std::string fitted_file_name(std::string stem, const std::string& number, std::string extension) {
  if (number.size() + extension.size() > kMaxDownloadNameBytes / 2) {
    stem += extension;
    extension.clear();
  }
  const std::size_t room = kMaxDownloadNameBytes - number.size() - extension.size();
  if (stem.size() <= room) return stem + number + extension;
  const std::string_view inner = inner_extension(stem);
  const std::string_view body = std::string_view(stem).substr(0, stem.size() - inner.size());
  return std::string(prefix_within_bytes(body, room - inner.size())) + std::string(inner) + number + extension;
}

fs::path proposed_destination(const std::string& suggested, const fs::path& downloads_dir) {
  // The name comes from the page: only its last component is used, so it cannot point
  // outside the Downloads folder.
  fs::path name = clean_file_name(fs::path(suggested).filename().string());
  if (name.empty() || name == "." || name == "..") name = "download";
  name = fitted_file_name(name.stem().string(), "", name.extension().string());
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
    candidate.replace_filename(fitted_file_name(stem, " (" + std::to_string(n) + ")", extension));
  return candidate;
}

}  // namespace orlenta
