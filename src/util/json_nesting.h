#pragma once
// A bound on how deeply JSON from pages, peers and files may nest, checked on the raw text
// before any value is built: deep values would exhaust the stack when copied, compared,
// written out or destroyed.
#include <cstddef>
#include <string_view>

#include "util/json.h"

namespace orlenta {

inline constexpr std::size_t kMaxJsonNesting = 128;

// Whether the text opens more than kMaxJsonNesting arrays or objects inside each other.
// Brackets inside strings do not count; the rest of the syntax is left to the parser.
bool nests_too_deep(std::string_view text);

// One JSON document (white space around it only, valid UTF-8), or a discarded value when the
// text is not one or nests too deep.
Json parse_json_or_discarded(std::string_view text);

}  // namespace orlenta
