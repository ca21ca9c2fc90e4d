/*
 * Manages the XDG autostart entry that starts the executable with "--minimized" at login. enable
 * renders a desktop entry for the configured or running executable and writes it where entry_path
 * points. disable removes that file, and is_enabled checks that it exists as a regular file.
 */
#include "linux/linux_autostart.h"

#include <cstdlib>

#include "util/desktop_entry.h"
#include "util/paths.h"

namespace orlenta::linux_platform {
namespace fs = std::filesystem;

LinuxAutostart::LinuxAutostart(std::optional<fs::path> executable)
    : executable_(std::move(executable)) {}

std::optional<fs::path> LinuxAutostart::entry_path() {
  fs::path config;
  // An unset, empty or relative XDG_CONFIG_HOME is passed over in favour of ~/.config.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    config = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    config = fs::path(home) / ".config";
  else
    return std::nullopt;
  return config / "autostart" / "orlenta-archive.desktop";
}

std::optional<std::string> LinuxAutostart::enable() {
  const auto path = entry_path();
  if (!path) return "the home folder is unknown";
  const auto exe = executable_ ? executable_ : executable_path();
  if (!exe) return "the path of the running executable is unknown";
  DesktopEntry entry = app_desktop_entry(*exe, "--minimized");
  entry.extra = {{"X-GNOME-Autostart-enabled", "true"}};
  const auto text = render_desktop_entry(entry);
  // When the entry cannot be rendered, or starts_at_login rejects the executable, no file is
  // written and the unwritable_entry_error text is returned.
  if (!text || !starts_at_login(*exe)) return unwritable_entry_error(*exe, true);
  return write_desktop_entry(*path, *text);
}

std::optional<std::string> LinuxAutostart::disable() {
  const auto path = entry_path();
  // Without a home there is no entry to remove, so disabling succeeds.
  if (!path) return std::nullopt;
  std::error_code ec;
  // With an error_code, fs::remove of a missing file reports no error, so disabling twice
  // succeeds.
  fs::remove(*path, ec);
  if (ec) return "could not remove " + path->string() + ": " + ec.message();
  return std::nullopt;
}

bool LinuxAutostart::is_enabled() {
  const auto path = entry_path();
  std::error_code ec;
  return path && fs::is_regular_file(*path, ec);
}

}  // namespace orlenta::linux_platform
