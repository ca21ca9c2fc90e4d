#pragma once
#include "platform/notifier.h"

namespace orlenta::linux_platform {

// Desktop notifications through libnotify; callable from any thread.
class LinuxNotifier final : public platform::Notifier {
 public:
  LinuxNotifier();
  std::optional<std::string> show(const std::string& title, const std::string& body) override;
  // A notification server answers on the session bus.
  bool authorized() override;
};

}  // namespace orlenta::linux_platform
