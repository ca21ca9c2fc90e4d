#include "downloads/data_file.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "log/diagnostic_log.h"
#include "notifications/notifications.h"
#include "util/url_encoding.h"
#include "util/utf8.h"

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

bool is_letter_or_digit(char32_t c) { return u_isalnum(static_cast<UChar32>(c)); }

// The letters and digits of a name, in any script: what the engine keeps of the address's
// text when it makes a name of it, whatever it replaces or drops around them.
std::u32string letters_and_digits(std::string_view text) {
  std::u32string out;
  for (const char32_t c : decode_utf8(to_valid_utf8(text)).value_or(std::vector<char32_t>{}))
    if (is_letter_or_digit(c)) out += c;
  return out;
}

// Whether `name` (letters and digits) is what follows a "/" or ":" of `text` (or its start)
// up to its end, comparing letters and digits only.
bool ends_text_after_a_separator(std::string_view text, const std::u32string& name) {
  std::u32string kept;
  std::vector<std::size_t> starts = {0};
  for (const char32_t c : decode_utf8(to_valid_utf8(text)).value_or(std::vector<char32_t>{})) {
    if (c == U'/' || c == U':') starts.push_back(kept.size());
    else if (is_letter_or_digit(c)) kept += c;
  }
  return std::ranges::any_of(starts, [&](std::size_t start) {
    return kept.size() - start == name.size() && kept.compare(start, name.size(), name) == 0;
  });
}

const TypeExtensions* known_type(const std::string& type) {
  for (const auto& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

}  // namespace

AddressEnds address_ends(std::string_view address) {
  // Longer than any name the engine would make of them, even percent-encoded.
  constexpr std::size_t kLongest = 16 * 1024;
  const std::string_view before_fragment = address.substr(0, address.find('#'));
  AddressEnds out;
  for (std::string_view part : {before_fragment, before_fragment.substr(0, before_fragment.find('?'))}) {
    if (part.size() > kLongest) part.remove_prefix(part.size() - kLongest);
    out.ends.emplace_back(part);
    out.ends.push_back(url_detail::percent_decode(part));
  }
  return out;
}

bool read_from_address(std::string_view suggested, const AddressEnds& address) {
  constexpr std::size_t kLongestName = 4096;
  if (suggested.size() > kLongestName) return true;
  const std::u32string whole = letters_and_digits(suggested);
  const std::u32string stem = letters_and_digits(suggested.substr(0, suggested.rfind('.')));
  if (whole.empty() || stem.empty()) return true;
  return std::ranges::any_of(address.ends, [&](const std::string& end) {
    return ends_text_after_a_separator(end, stem) || ends_text_after_a_separator(end, whole);
  });
}

std::string data_file_name(std::string_view address_start, const std::string& suggested, bool saved_document,
                           const AddressEnds& address) {
  const TypeExtensions* type = known_type(mime_type(address_start));
  if (!type) return "download.bin";
  if (!saved_document && !suggested.empty() && !read_from_address(suggested, address))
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
