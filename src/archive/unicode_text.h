#pragma once
// Character counting and trimming over UTF-8 text by Unicode scalar values.
#include <cstddef>
#include <string_view>

namespace orlenta::unicode_text {

// Number of scalar values (continuation bytes are not counted).
std::size_t char_count(std::string_view utf8);
// Leading and trailing White_Space characters removed.
std::string_view trim_white_space(std::string_view utf8);

}  // namespace orlenta::unicode_text
