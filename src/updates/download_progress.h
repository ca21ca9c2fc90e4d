#pragma once
#include <chrono>
#include <optional>

#include "platform/clock.h"

namespace orlenta {

// Lets a download's progress events through at most once per 100 milliseconds; the first
// one always passes.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(platform::Clock& clock) : clock_(clock) {}
  bool due() {
    const auto now = clock_.monotonic();
    if (last_ && now - *last_ < std::chrono::milliseconds(100)) return false;
    last_ = now;
    return true;
  }

 private:
  platform::Clock& clock_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace orlenta
