#pragma once
// What can be told of an address without parsing it: a page's address may be hundreds of
// megabytes (a data: file), and parsing one costs about five times its size and a second
// per 50 MB on the main thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace orlenta {

// The address's scheme, lower-cased, as the URL parser reads it (leading controls and spaces
// and every tab and line break skipped); empty when it has none, or one of kLongestScheme
// characters or more, which names nothing the application tells apart.
inline constexpr std::size_t kLongestScheme = 64;
std::string url_scheme(std::string_view address);

// A short stand-in that tells addresses apart without keeping a copy of a long one: the
// address itself up to kUrlKeyWhole bytes, else its start, its length and its end.
inline constexpr std::size_t kUrlKeyWhole = 4096;
std::string url_key(std::string_view address);

}  // namespace orlenta
