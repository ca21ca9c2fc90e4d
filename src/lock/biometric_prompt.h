#pragma once
#include <chrono>
#include <string>

namespace orlenta {
struct App;
namespace platform {
class Biometrics;
}

inline constexpr const char* kEnableBiometricReason = "Enable biometric unlock for Orlenta Archive";
inline constexpr const char* kUnlockBiometricReason = "Unlock Orlenta Archive";
inline constexpr const char* kBiometricTimedOut = "biometric prompt timed out";
inline constexpr std::chrono::seconds kBiometricPromptTimeout{60};

// Whether the platform's biometric check can be used now.
bool biometric_available(App& app);
// The name the pages show for the method; "biometrics" when the platform has none.
std::string biometric_label(App& app);

// Shows the platform's prompt and waits for the verdict: true when the user passed it,
// false on failure or cancellation. Throws CommandError("biometric prompt timed out")
// when no verdict arrives within `timeout`; a later verdict is dropped.
bool biometric_prompt(platform::Biometrics& biometrics, const std::string& reason,
                      std::chrono::steady_clock::duration timeout = kBiometricPromptTimeout);
bool biometric_prompt(App& app, const std::string& reason);

}  // namespace orlenta
