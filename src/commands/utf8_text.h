#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace orlenta {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal
// ill-formed subpart), so texts from pages can be counted, cut and written safely.
std::string to_valid_utf8(std::string_view text);

// The first `count` Unicode scalar values of a valid UTF-8 text (all of it when shorter).
std::string_view first_scalars(std::string_view valid_utf8, std::size_t count);

}  // namespace orlenta
