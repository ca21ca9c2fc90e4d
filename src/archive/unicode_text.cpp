/*
 * Scalar-level UTF-8 helpers: char_count counts lead bytes, and trim_white_space walks inward from
 * both ends with decode_at. It tests each scalar against the Unicode White_Space set and returns a
 * view into the input.
 */
#include "archive/unicode_text.h"

#include <cstdint>

namespace orlenta::unicode_text {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

bool is_continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

// Decodes the scalar starting at `at` (assumes well-formed UTF-8); sets its byte length.
char32_t decode_at(std::string_view s, std::size_t at, std::size_t& length) {
  auto b = static_cast<unsigned char>(s[at]);
  // The lead byte alone sets the length; a sequence cut short at the end is taken as one byte, and
  // its raw value is returned.
  length = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
  if (at + length > s.size()) {
    length = 1;
    return b;
  }
  char32_t c = length == 1 ? b : length == 2 ? (b & 0x1f) : length == 3 ? (b & 0x0f) : (b & 0x07);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3f);
  return c;
}

}  // namespace

std::size_t char_count(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char b : utf8)
    if (!is_continuation(b)) ++count;
  return count;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0, length = 0;
  while (begin < s.size() && is_white_space(decode_at(s, begin, length))) begin += length;
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(s[start]))) --start;
    if (!is_white_space(decode_at(s, start, length))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace orlenta::unicode_text
