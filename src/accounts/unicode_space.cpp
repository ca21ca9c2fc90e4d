#include "accounts/unicode_space.h"

#include <optional>

namespace orlenta {
namespace {

struct Decoded {
  char32_t cp;
  std::size_t length;
};

// Decodes the sequence at the start of `s`; none for an invalid or truncated one.
std::optional<Decoded> decode_first(std::string_view s) {
  if (s.empty()) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || s.size() < len) return std::nullopt;
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  return Decoded{cp, len};
}

}  // namespace

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode_space_start(std::string_view text) {
  while (auto d = decode_first(text)) {
    if (!is_unicode_space(d->cp)) break;
    text.remove_prefix(d->length);
  }
  return text;
}

std::string_view trim_unicode_space(std::string_view text) {
  text = trim_unicode_space_start(text);
  while (!text.empty()) {
    // Step back to the first byte of the last sequence.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    auto d = decode_first(text.substr(start));
    if (!d || start + d->length != text.size() || !is_unicode_space(d->cp)) break;
    text.remove_suffix(d->length);
  }
  return text;
}

}  // namespace orlenta
