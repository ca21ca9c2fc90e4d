#pragma once
#include <string>
#include <system_error>

namespace orlenta {

// The display form of an I/O failure as commands report it: "No space left on device (os error 28)".
inline std::string io_error_text(const std::error_code& ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category())
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
  return ec.message();
}

}  // namespace orlenta
