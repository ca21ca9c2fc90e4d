#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orlenta {

// The Unicode scalar values of a UTF-8 text; none when the bytes are not valid UTF-8
// (overlong forms, surrogates and values above U+10FFFF are invalid).
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);
// Unicode's White_Space property.
bool is_unicode_white_space(char32_t c);
// The text without Unicode white space at both ends (the text must be valid UTF-8).
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace orlenta
