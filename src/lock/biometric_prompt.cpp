#include "lock/biometric_prompt.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "core/app.h"
#include "commands/call.h"

namespace orlenta {
namespace {

// Shared with the platform's reply, which may arrive on any thread, or after we gave up.
struct Verdict {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<bool> passed;
  bool dropped = false;  // the platform let go of the reply without answering
};

// Lives as long as any copy of the reply callback; its end without a reply ends the wait.
struct ReplyHandle {
  explicit ReplyHandle(std::shared_ptr<Verdict> v) : verdict(std::move(v)) {}
  ~ReplyHandle() {
    std::lock_guard g(verdict->mutex);
    verdict->dropped = true;
    verdict->arrived.notify_all();
  }
  std::shared_ptr<Verdict> verdict;
};

}  // namespace

bool biometric_available(App& app) { return app.platform.biometrics.available(); }

std::string biometric_label(App& app) {
  std::string label = app.platform.biometrics.label();
  return label.empty() ? "biometrics" : label;
}

bool biometric_prompt(platform::Biometrics& biometrics, const std::string& reason,
                      std::chrono::steady_clock::duration timeout) {
  auto verdict = std::make_shared<Verdict>();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto handle = std::make_shared<ReplyHandle>(verdict);
  biometrics.evaluate(reason, [handle](platform::BiometricOutcome outcome, std::string) {
    auto& v = *handle->verdict;
    std::lock_guard g(v.mutex);
    if (v.passed) return;  // a second reply changes nothing
    v.passed = outcome == platform::BiometricOutcome::Success;
    v.arrived.notify_all();
  });
  handle.reset();
  std::unique_lock lock(verdict->mutex);
  verdict->arrived.wait_until(lock, deadline,
                              [&] { return verdict->passed.has_value() || verdict->dropped; });
  if (!verdict->passed) throw CommandError(kBiometricTimedOut);
  return *verdict->passed;
}

bool biometric_prompt(App& app, const std::string& reason) {
  return biometric_prompt(app.platform.biometrics, reason);
}

}  // namespace orlenta
