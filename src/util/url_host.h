#pragma once
// Host parsing of the URL parser: domains (through IDNA), IPv4 and IPv6 addresses, opaque hosts.
#include <optional>
#include <string>
#include <string_view>

namespace orlenta::url_detail {

// The serialized host for the host text of a URL, or none when it is not a valid host.
// `is_opaque` is true for URLs of non-special schemes, whose hosts are not domains.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace orlenta::url_detail
