#pragma once
#include <chrono>
#include <optional>

#include "lock/app_lock_config.h"

namespace orlenta {
struct App;

inline constexpr std::chrono::seconds kIdleCheckInterval{5};

// Whether one pass of the watcher locks: the lock is configured, idle_secs is not 0, the
// application is unlocked, and the machine has been idle at least idle_secs whole
// seconds. An unknown idle time is no idleness; a negative reading counts as 0.
bool idle_lock_due(const AppLockConfig& config, bool unlocked, std::optional<double> idle_seconds);

// One pass: reads app-lock.json and the idle clock and, when due, posts lock_now to the
// main thread.
void idle_lock_pass(App& app);

// Starts the detached watcher thread that runs a pass every five seconds for the life of
// the process.
void start_idle_lock_watcher(App& app);

}  // namespace orlenta
