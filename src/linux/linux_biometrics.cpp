/*
 * Answers every evaluation as Unavailable with a fixed message, calling `done` at once when one is
 * given.
 */
#include "linux/linux_biometrics.h"

namespace orlenta::linux_platform {

void LinuxBiometrics::evaluate(const std::string&,
                               std::function<void(platform::BiometricOutcome, std::string)> done) {
  if (done) done(platform::BiometricOutcome::Unavailable, "biometric authentication is not available");
}

}  // namespace orlenta::linux_platform
