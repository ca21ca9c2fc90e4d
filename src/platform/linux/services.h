#pragma once
// The Linux desktop services (tray, notifications, shortcut, autostart, idle time,
// keyring, workspace, biometrics), each made by its own file beside this one.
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

std::unique_ptr<platform::Tray> make_tray();
std::unique_ptr<platform::Notifier> make_notifier();
std::unique_ptr<platform::Shortcut> make_shortcut();
std::unique_ptr<platform::Autostart> make_autostart();
std::unique_ptr<platform::IdleClock> make_idle_clock();
std::unique_ptr<platform::Keyring> make_keyring();
std::unique_ptr<platform::Workspace> make_workspace();
std::unique_ptr<platform::Biometrics> make_biometrics();

}  // namespace orlenta::linux_platform
