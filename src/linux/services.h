#pragma once
#include <memory>

#include "platform/autostart.h"
#include "platform/biometrics.h"
#include "platform/idle_clock.h"
#include "platform/keyring.h"
#include "platform/notifier.h"
#include "platform/shortcut.h"
#include "platform/tray.h"
#include "platform/workspace.h"

namespace orlenta::linux_platform {

// The Linux desktop services for the assembly. GTK must be initialised before the tray and
// the shortcut are used. The tray reads its icons from share/orlenta-archive/icons beside
// the running executable's bin folder.
std::unique_ptr<platform::Tray> make_tray();
std::unique_ptr<platform::Notifier> make_notifier();
std::unique_ptr<platform::Shortcut> make_shortcut();
std::unique_ptr<platform::Autostart> make_autostart();
std::unique_ptr<platform::IdleClock> make_idle_clock();
std::unique_ptr<platform::Keyring> make_keyring();
std::unique_ptr<platform::Workspace> make_workspace();
std::unique_ptr<platform::Biometrics> make_biometrics();

}  // namespace orlenta::linux_platform
