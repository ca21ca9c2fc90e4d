/*
 * Factories for the Linux implementation of each platform service, each answering a new object
 * owned by the caller; only the tray takes an argument, the folder its icons are read from.
 */
#include "linux/services.h"

#include "linux/linux_autostart.h"
#include "linux/linux_biometrics.h"
#include "linux/linux_idle_clock.h"
#include "linux/linux_keyring.h"
#include "linux/linux_notifier.h"
#include "linux/linux_shortcut.h"
#include "linux/linux_tray.h"
#include "linux/linux_workspace.h"
#include "util/paths.h"

namespace orlenta::linux_platform {

std::unique_ptr<platform::Tray> make_tray() {
  const auto exe = executable_path();
  // When the executable's path cannot be found, the tray falls back to the relative path "icons".
  return std::make_unique<LinuxTray>(exe ? share_dir_of_exe(*exe) / "icons" : "icons");
}
std::unique_ptr<platform::Notifier> make_notifier() { return std::make_unique<LinuxNotifier>(); }
std::unique_ptr<platform::Shortcut> make_shortcut() { return std::make_unique<LinuxShortcut>(); }
std::unique_ptr<platform::Autostart> make_autostart() { return std::make_unique<LinuxAutostart>(); }
std::unique_ptr<platform::IdleClock> make_idle_clock() { return std::make_unique<LinuxIdleClock>(); }
std::unique_ptr<platform::Keyring> make_keyring() { return std::make_unique<LinuxKeyring>(); }
std::unique_ptr<platform::Workspace> make_workspace() { return std::make_unique<LinuxWorkspace>(); }
std::unique_ptr<platform::Biometrics> make_biometrics() { return std::make_unique<LinuxBiometrics>(); }

}  // namespace orlenta::linux_platform
