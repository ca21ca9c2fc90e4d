/*
 * Gives code wall-clock time and monotonic time through an interface. SystemClock reads both
 * straight from the standard clocks.
 */
#pragma once
#include <chrono>

namespace orlenta::platform {

// Time sources, injectable for tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() = 0;
  // Steady time does not jump when the wall clock is changed, so it suits measuring intervals.
  virtual std::chrono::steady_clock::time_point monotonic() = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point monotonic() override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace orlenta::platform
