/*
 * Builds the status the lock and settings pages read by combining the saved config with a fresh
 * query of the platform's biometrics, then serializes that status to JSON.
 */
#include "lock/lock_status.h"

#include "lock/app_lock_config.h"
#include "lock/biometric_prompt.h"

namespace orlenta {

LockStatus read_lock_status(App& app) {
  AppLockConfig config = load_app_lock_config();
  LockStatus status;
  status.enabled = config.configured();
  status.biometric_available = biometric_available(app);
  // A stored biometric flag reads as off while the platform cannot offer biometrics, without the
  // file being changed.
  status.biometric_enabled = config.biometric_enabled && status.biometric_available;
  status.biometric_label = biometric_label(app);
  status.lock_on_launch = config.lock_on_launch;
  status.lock_on_hide = config.lock_on_hide;
  status.idle_secs = config.idle_secs;
  return status;
}

Json to_json(const LockStatus& status) {
  Json out = Json::object();
  out["enabled"] = status.enabled;
  out["biometric_available"] = status.biometric_available;
  out["biometric_enabled"] = status.biometric_enabled;
  out["biometric_label"] = status.biometric_label;
  out["lock_on_launch"] = status.lock_on_launch;
  out["lock_on_hide"] = status.lock_on_hide;
  out["idle_secs"] = status.idle_secs;
  return out;
}

}  // namespace orlenta
