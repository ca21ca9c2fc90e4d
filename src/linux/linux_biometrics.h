#pragma once
#include "platform/biometrics.h"

namespace orlenta::linux_platform {

// Linux desktops offer no standard biometric service, so this says so plainly.
class LinuxBiometrics final : public platform::Biometrics {
 public:
  bool available() override { return false; }
  std::string label() override { return "biometrics"; }
  void evaluate(const std::string& reason,
                std::function<void(platform::BiometricOutcome, std::string)> done) override;
};

}  // namespace orlenta::linux_platform
