/*
 * Decides on each pass whether the idle-time lock is due. A detached thread loops forever and,
 * when a pass finds the lock due, asks the main thread to lock.
 */
#include "lock/idle_watcher.h"

#include <cmath>
#include <thread>

#include "core/app.h"
#include "lock/lock_guard.h"
#include "lock/locking.h"

namespace orlenta {

bool idle_lock_due(const AppLockConfig& config, bool unlocked, std::optional<double> idle_seconds) {
  if (!config.configured() || config.idle_secs == 0 || !unlocked) return false;
  if (!idle_seconds || !std::isfinite(*idle_seconds)) return false;
  // Fractions are dropped before comparing. With idle_secs 300, a reading of 299.9 gives 299 and
  // does not lock, while 300.2 gives 300 and does.
  double whole = std::floor(std::max(*idle_seconds, 0.0));
  return whole >= static_cast<double>(config.idle_secs);
}

void idle_lock_pass(App& app) {
  AppLockConfig config = load_app_lock_config();
  // Checked here as well, so a pass with no lock configured never reads the idle clock.
  if (!config.configured() || config.idle_secs == 0 || !is_unlocked(app)) return;
  if (!idle_lock_due(config, true, app.platform.idle_clock.idle_seconds())) return;
  // Windows belong to the main thread; lock_now there finds out whether another path
  // has locked meanwhile.
  app.platform.main_thread.post([&app] { lock_now(app); });
}

void start_idle_lock_watcher(App& app) {
  std::thread([&app] {
    for (;;) {
      std::this_thread::sleep_for(kIdleCheckInterval);
      idle_lock_pass(app);
    }
  }).detach();
}

}  // namespace orlenta
