#pragma once
#include "util/json.h"

namespace orlenta {
struct App;

// The lock status the lock and settings pages draw from: enabled, biometric_available,
// biometric_enabled, biometric_label, lock_on_launch, lock_on_hide, idle_secs.
Json lock_status(App& app);

}  // namespace orlenta
