#include "accounts/unread_title.h"

#include "util/utf8.h"

namespace orlenta {

std::uint32_t unread_count_from_title(std::string_view title) {
  title = trim_unicode_white_space_start(title);
  if (title.empty() || title.front() != '(') return 0;
  std::uint64_t value = 0;
  bool any_digit = false;
  for (char c : title.substr(1)) {
    if (c < '0' || c > '9') break;
    any_digit = true;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) return 0;  // the whole run is one number; too large reads as 0
  }
  return any_digit ? static_cast<std::uint32_t>(value) : 0;
}

}  // namespace orlenta
