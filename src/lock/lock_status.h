#pragma once
#include <cstdint>
#include <string>

#include "util/json.h"

namespace orlenta {
struct App;

// What the lock and settings pages draw from (the answer of get_lock_status).
struct LockStatus {
  bool enabled = false;              // the lock is configured
  bool biometric_available = false;  // asked of the platform on every call
  bool biometric_enabled = false;    // stored and available
  std::string biometric_label;
  bool lock_on_launch = true;
  bool lock_on_hide = false;
  std::uint32_t idle_secs = 0;
};

LockStatus read_lock_status(App& app);
// The keys in field order.
Json to_json(const LockStatus& status);

}  // namespace orlenta
