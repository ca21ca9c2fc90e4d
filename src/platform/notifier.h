#pragma once
#include <functional>
#include <optional>
#include <string>

namespace orlenta::platform {

// Desktop notifications. Nothing here waits for the notification server: the answers
// arrive later, on a thread of the notifier, or never for a notice nobody asked about.
class Notifier {
 public:
  // None when the server took the notice, else the failure's description.
  using Answer = std::function<void(const std::optional<std::string>& failure)>;

  virtual ~Notifier() = default;
  // Posts one notification and returns at once; `answered` (may be empty) runs once.
  virtual void show(const std::string& title, const std::string& body, Answer answered) = 0;
  // Runs `then` once a notification server has answered (the update notice posts only
  // then); never when none answers.
  virtual void when_authorized(std::function<void()> then) = 0;
};

}  // namespace orlenta::platform
