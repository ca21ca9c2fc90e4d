#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orlenta {

// Standard base64 (RFC 4648 alphabet, "=" padding required and canonical, no white
// space or other characters). None when the text is not exactly that.
std::optional<std::string> decode_base64_strict(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace orlenta
