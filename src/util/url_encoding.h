#pragma once
// Percent-encoding helpers of the URL parser (UTF-8 repair is in util/utf8.h).
#include <string>
#include <string_view>

namespace orlenta::url_detail {

// The percent-encode sets of the URL Standard, each a superset of the one before it
// (except that fragment and query both only extend the C0 control set).
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo, component, form };

bool in_encode_set(unsigned char byte, EncodeSet set);
// Appends `bytes`, escaping each byte of the set as %XX (upper-case hex).
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set);
std::string percent_decode(std::string_view text);

}  // namespace orlenta::url_detail
