#pragma once
#include <cstdint>
#include <string_view>

namespace orlenta {

// The unread count the web client shows in its page title: "(3) WhatsApp" gives 3.
// Leading white space is skipped; no "(" first, no digits, or a number beyond 32 bits
// gives 0.
std::uint32_t unread_count_from_title(std::string_view title);

}  // namespace orlenta
