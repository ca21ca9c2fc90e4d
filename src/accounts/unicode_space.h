#pragma once
#include <string_view>

namespace orlenta {

// Whether the code point is Unicode white space (the White_Space property).
bool is_unicode_space(char32_t cp);
// The text without Unicode white space at its start (and end). Works on UTF-8 text;
// bytes that do not form a valid sequence are kept as they are.
std::string_view trim_unicode_space_start(std::string_view text);
std::string_view trim_unicode_space(std::string_view text);

}  // namespace orlenta
