#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orlenta {

struct AppLockConfig {
  bool enabled = false;
  std::optional<std::string> password_phc;
  bool biometric_enabled = false;
  bool lock_on_launch = true;
  bool lock_on_hide = false;
  std::uint32_t idle_secs = 0;

  // Enabled and a password is set.
  bool configured() const { return enabled && password_phc.has_value(); }
};

// The config folder (created when missing) joined with "app-lock.json". Throws
// std::runtime_error with the cause's text.
std::filesystem::path app_lock_config_path();
// Never fails: a missing or bad file gives the defaults.
AppLockConfig load_app_lock_config();
// Throws std::runtime_error with the text the lock commands hand to the page.
void save_app_lock_config(const AppLockConfig& config);
// The file's text: the six keys, two-space indent, no trailing newline.
std::string app_lock_config_text(const AppLockConfig& config);

}  // namespace orlenta
