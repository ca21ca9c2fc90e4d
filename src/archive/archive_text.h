#pragma once
#include <string>
#include <string_view>

namespace orlenta::archive_text {

// Fills the one "{}" slot of an error pattern with its cause.
inline std::string with_cause(std::string_view pattern, std::string_view cause) {
  std::string out(pattern);
  if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, cause);
  return out;
}

}  // namespace orlenta::archive_text
