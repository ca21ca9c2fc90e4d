#include "downloads/data_file.h"

#include <algorithm>
#include <array>
#include <utility>

#include "log/diagnostic_log.h"
#include "notifications/notifications.h"
#include "util/url_encoding.h"

namespace orlenta {
namespace {

struct TypeExtensions {
  std::string_view type;
  std::array<std::string_view, 2> extensions;  // the first is given to a file without one
};

// Types that open as what they say; anything else (desktop entries, scripts, images that run
// script) is saved as plain bytes.
constexpr TypeExtensions kTypes[] = {
    {"text/plain", {".txt", ""}},         {"text/csv", {".csv", ""}},
    {"text/html", {".html", ".htm"}},     {"text/calendar", {".ics", ""}},
    {"text/vcard", {".vcf", ""}},         {"text/x-vcard", {".vcf", ""}},
    {"application/pdf", {".pdf", ""}},    {"application/json", {".json", ""}},
    {"application/zip", {".zip", ""}},    {"application/octet-stream", {".bin", ""}},
    {"image/png", {".png", ""}},          {"image/jpeg", {".jpg", ".jpeg"}},
    {"image/gif", {".gif", ""}},          {"image/webp", {".webp", ""}},
    {"audio/ogg", {".ogg", ".opus"}},     {"audio/mpeg", {".mp3", ""}},
    {"audio/mp4", {".m4a", ""}},          {"audio/wav", {".wav", ""}},
    {"video/mp4", {".mp4", ""}},          {"video/webm", {".webm", ""}},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
  if (end.empty() || text.size() <= end.size()) return false;
  text.remove_prefix(text.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i)
    if (lower(text[i]) != end[i]) return false;
  return true;
}

// The MIME type before the first ";" or "," after "data:", lower-cased; "text/plain" when
// none is written (as the engine reads it), empty when the start holds no ",".
std::string mime_type(std::string_view address) {
  constexpr std::size_t kLongestHeader = 1024;
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view header = address.substr(colon + 1, kLongestHeader);
  const auto comma = header.find(',');
  if (comma == std::string_view::npos) return {};
  std::string_view type = header.substr(0, std::min(comma, header.find(';')));
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  std::string out;
  for (char c : type) out += lower(c);
  return out.empty() ? "text/plain" : out;
}

const TypeExtensions* known_type(const std::string& type) {
  for (const auto& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

}  // namespace

std::string address_name(std::string_view address) {
  constexpr std::size_t kLongest = 1024;
  const auto slash = address.rfind('/');
  std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
  if (name.size() > kLongest) name.remove_prefix(name.size() - kLongest);
  return std::string(name);
}

std::string data_file_name(std::string_view address_start, const std::string& suggested,
                           const std::string& address_name) {
  const TypeExtensions* type = known_type(mime_type(address_start));
  if (!type) return "download.bin";
  const bool from_address = suggested.empty() || address_name.ends_with(suggested) ||
                            url_detail::percent_decode(address_name).ends_with(suggested);
  if (!from_address)
    for (std::string_view extension : type->extensions)
      if (ends_with_ignoring_case(suggested, extension)) return suggested;
  return "download" + std::string(type->extensions[0]);
}

void refuse_large_data_file(App& app) {
  append_log_line("download: a data: file larger than " + std::to_string(kMaxDataFileAddressBytes >> 20) +
                  " MiB of address was refused");
  show_notification(app, "Download failed", "The file could not be downloaded. Please try again.");
}

}  // namespace orlenta
