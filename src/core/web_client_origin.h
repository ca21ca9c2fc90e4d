#pragma once
#include <string_view>

namespace orlenta {

// The web client's origin, the only origin whose pages the account windows serve.
inline constexpr std::string_view kWebClientOrigin = "https://web.whatsapp.com";

}  // namespace orlenta
