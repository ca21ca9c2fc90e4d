#pragma once
// UTF-8 text helpers shared by every area: validation, Unicode white space, and cutting or
// repairing texts that come from pages and files.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlenta {

// The Unicode scalar values of a UTF-8 text; none when the bytes are not valid UTF-8
// (overlong forms, surrogates and values above U+10FFFF are invalid).
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

// Unicode's White_Space property.
bool is_unicode_white_space(char32_t c);
// The text without Unicode white space at both ends, or at its start only. Bytes that do
// not form a valid sequence count as text, not as white space, and are kept.
std::string_view trim_unicode_white_space(std::string_view text);
std::string_view trim_unicode_white_space_start(std::string_view text);
// Empty, or nothing but Unicode white space.
bool is_blank(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal
// ill-formed subpart), so texts from pages can be counted, cut and written safely.
std::string to_valid_utf8(std::string_view text);
// The first `count` Unicode scalar values of a valid UTF-8 text (all of it when shorter).
std::string_view first_scalars(std::string_view valid_utf8, std::size_t count);
// How many Unicode scalar values a valid UTF-8 text holds.
std::size_t count_scalars(std::string_view valid_utf8);
// The longest start of a valid UTF-8 text that ends on a whole character and takes at most
// `max_bytes` bytes.
std::string_view prefix_within_bytes(std::string_view valid_utf8, std::size_t max_bytes);
// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace orlenta
