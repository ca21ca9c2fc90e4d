#pragma once
#include <mutex>

#include "platform/idle_clock.h"

typedef struct _XDisplay Display;

namespace orlenta::linux_platform {

// System idle time from the X screen-saver extension on the default display. The display
// connection is opened on first use and kept; calls may come from any thread.
class LinuxIdleClock final : public platform::IdleClock {
 public:
  LinuxIdleClock() = default;
  ~LinuxIdleClock() override;
  LinuxIdleClock(const LinuxIdleClock&) = delete;
  LinuxIdleClock& operator=(const LinuxIdleClock&) = delete;

  std::optional<double> idle_seconds() override;

 private:
  std::mutex mutex_;
  Display* display_ = nullptr;
  bool tried_ = false;
  bool has_extension_ = false;
};

}  // namespace orlenta::linux_platform
