#pragma once
#include <filesystem>
#include <optional>

#include "platform/autostart.h"

namespace orlenta::linux_platform {

// Launch at login as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/orlenta-archive.desktop (else ~/.config/autostart/…),
// starting the executable with "--minimized".
class LinuxAutostart final : public platform::Autostart {
 public:
  // `executable` none: the running executable.
  explicit LinuxAutostart(std::optional<std::filesystem::path> executable = std::nullopt);

  std::optional<std::string> enable() override;
  std::optional<std::string> disable() override;
  bool is_enabled() override;

  // Where the entry lives now (the environment is read at each call); none without a home.
  static std::optional<std::filesystem::path> entry_path();

 private:
  std::optional<std::filesystem::path> executable_;
};

}  // namespace orlenta::linux_platform
