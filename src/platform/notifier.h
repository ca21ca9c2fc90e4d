#pragma once
#include <optional>
#include <string>

namespace orlenta::platform {

// Desktop notifications.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows one notification; answers none on success, else the failure's description.
  virtual std::optional<std::string> show(const std::string& title, const std::string& body) = 0;
  // Whether a notification server answers (the update notice posts only then).
  virtual bool authorized() = 0;
};

}  // namespace orlenta::platform
