#pragma once
#include <functional>
#include <string>

namespace orlenta::platform {

enum class BiometricOutcome { Success, Failed, Canceled, Unavailable };

// A biometric check of the device owner.
class Biometrics {
 public:
  virtual ~Biometrics() = default;
  virtual bool available() = 0;
  // The platform's name for its method; "biometrics" where none is available.
  virtual std::string label() = 0;
  // Starts a prompt with the reason; `done` is called once, on any thread.
  virtual void evaluate(const std::string& reason,
                        std::function<void(BiometricOutcome, std::string error)> done) = 0;
};

}  // namespace orlenta::platform
