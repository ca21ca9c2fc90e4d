#pragma once
#include <optional>

namespace orlenta::platform {

// Seconds since the user last touched keyboard or mouse.
class IdleClock {
 public:
  virtual ~IdleClock() = default;
  // None when unknown (reads as not idle).
  virtual std::optional<double> idle_seconds() = 0;
};

}  // namespace orlenta::platform
