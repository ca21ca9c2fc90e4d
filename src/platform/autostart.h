#pragma once
#include <optional>
#include <string>

namespace orlenta::platform {

// Launch at login with the argument "--minimized".
class Autostart {
 public:
  virtual ~Autostart() = default;
  // Each answers none on success, else the error text.
  virtual std::optional<std::string> enable() = 0;
  virtual std::optional<std::string> disable() = 0;
  virtual bool is_enabled() = 0;
};

}  // namespace orlenta::platform
