/*
 * Decodes UTF-8 one scalar value at a time and builds validation, white-space trimming and repair
 * on that single step. step_at checks a sequence's lead byte and narrows the range allowed for the
 * second byte, so overlong forms, surrogates and values above U+10FFFF fail. On failure it reports
 * how many bytes form the maximal ill-formed subpart. The helpers that take valid_utf8 skip this
 * check and only look for lead bytes, so they need text that has passed to_valid_utf8 or
 * is_valid_utf8.
 */
#include "util/utf8.h"

namespace orlenta {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One step through a UTF-8 text: the scalar value at its start and the bytes it takes.
// For an ill-formed sequence `valid` is false and `length` is the maximal ill-formed
// subpart (at least one byte), which is what a decoder replaces or skips.
struct Step {
  char32_t value = 0;
  std::size_t length = 1;
  bool valid = false;
};

Step step_at(std::string_view s) {
  // Every caller checks for a non-empty text or an index inside it first, so s[0] exists.
  const auto c0 = static_cast<unsigned char>(s[0]);
  if (c0 < 0x80) return {c0, 1, true};
  std::size_t need;
  char32_t value;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall to the invalid case, as
  // do continuation bytes and 0xF5 and above as lead bytes.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    need = 2, value = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    need = 3, value = c0 & 0x0F;
    if (c0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (c0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    need = 4, value = c0 & 0x07;
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // An invalid lead byte is a one-byte ill-formed subpart.
    return {};
  }
  Step bad;
  for (std::size_t i = 1; i < need; ++i) {
    // A sequence cut off by the end of the text reports the bytes that were valid so far: E2 82 at
    // the end gives length 2, so one U+FFFD replaces both bytes.
    if (i >= s.size()) return bad;
    const auto c = static_cast<unsigned char>(s[i]);
    const bool ok = i == 1 ? (c >= lo && c <= hi) : is_continuation(c);
    // The offending byte is not consumed; it starts the next step, so E2 41 gives a one-byte bad
    // step followed by 'A'.
    if (!ok) return bad;
    value = (value << 6) | (c & 0x3F);
    bad.length = i + 1;
  }
  return {value, need, true};
}

bool white_space_step(const Step& step) { return step.valid && is_unicode_white_space(step.value); }

}  // namespace

std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Step step = step_at(text);
    if (!step.valid) return std::nullopt;
    out.push_back(step.value);
    text.remove_prefix(step.length);
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const Step step = step_at(text);
    if (!step.valid) return false;
    text.remove_prefix(step.length);
  }
  return true;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space_start(std::string_view text) {
  while (!text.empty()) {
    const Step step = step_at(text);
    if (!white_space_step(step)) break;
    text.remove_prefix(step.length);
  }
  return text;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  text = trim_unicode_white_space_start(text);
  // Walks forward, remembering where the last character that is not white space ended.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Step step = step_at(text.substr(i));
    i += step.length;
    // An invalid sequence also moves `end`, so such bytes are kept at the end of the text.
    if (!white_space_step(step)) end = i;
  }
  return text.substr(0, end);
}

bool is_blank(std::string_view text) { return trim_unicode_white_space_start(text).empty(); }

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Step step = step_at(text);
    // Each ill-formed subpart becomes one three-byte U+FFFD, so the output can be longer than the
    // input.
    if (step.valid) out.append(text.substr(0, step.length));
    else out += kReplacement;
    text.remove_prefix(step.length);
  }
  return out;
}

std::string_view first_scalars(std::string_view valid_utf8, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < valid_utf8.size(); ++i) {
    // The cut falls at the lead byte of scalar number count+1, so no character is split; with
    // count 0 the result is empty.
    if (is_continuation(static_cast<unsigned char>(valid_utf8[i]))) continue;
    if (seen == count) return valid_utf8.substr(0, i);
    ++seen;
  }
  return valid_utf8;
}

std::size_t count_scalars(std::string_view valid_utf8) {
  std::size_t count = 0;
  for (char c : valid_utf8)
    if (!is_continuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

std::string_view prefix_within_bytes(std::string_view valid_utf8, std::size_t max_bytes) {
  if (valid_utf8.size() <= max_bytes) return valid_utf8;
  std::size_t end = max_bytes;
  while (end > 0 && is_continuation(static_cast<unsigned char>(valid_utf8[end]))) --end;
  return valid_utf8.substr(0, end);
}

void append_utf8(std::string& out, char32_t c) {
  // The value's range picks the length: U+00E9 is below 0x800, so it becomes the two bytes C3 A9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace orlenta
