#include "commands/utf8_text.h"

namespace orlenta {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence at the start of `s`, or 0 with `bad` set to the length
// of the maximal ill-formed subpart to replace.
std::size_t sequence_length(std::string_view s, std::size_t& bad) {
  const auto c0 = static_cast<unsigned char>(s[0]);
  bad = 1;
  if (c0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    need = 2;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    need = 3;
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    need = 4;
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= s.size()) return 0;
    const auto c = static_cast<unsigned char>(s[i]);
    const bool ok = i == 1 ? (c >= lo && c <= hi) : is_continuation(c);
    if (!ok) return 0;
    bad = i + 1;
  }
  return need;
}

}  // namespace

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t bad = 0;
    std::size_t n = sequence_length(text, bad);
    if (n == 0) {
      out += kReplacement;
      text.remove_prefix(bad);
    } else {
      out.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return out;
}

std::string_view first_scalars(std::string_view valid_utf8, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < valid_utf8.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(valid_utf8[i]))) continue;
    if (seen == count) return valid_utf8.substr(0, i);
    ++seen;
  }
  return valid_utf8;
}

}  // namespace orlenta
