#include "lock/lock_status.h"

#include "lock/app_lock_config.h"
#include "lock/biometric_prompt.h"

namespace orlenta {

Json lock_status(App& app) {
  AppLockConfig config = load_app_lock_config();
  bool available = biometric_available(app);
  Json status = Json::object();
  status["enabled"] = config.configured();
  status["biometric_available"] = available;
  status["biometric_enabled"] = config.biometric_enabled && available;
  status["biometric_label"] = biometric_label(app);
  status["lock_on_launch"] = config.lock_on_launch;
  status["lock_on_hide"] = config.lock_on_hide;
  status["idle_secs"] = config.idle_secs;
  return status;
}

}  // namespace orlenta
