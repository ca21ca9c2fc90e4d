#pragma once
// The set of platform facilities the core logic uses. The Linux layer provides one of
// each; unit tests provide doubles (tests/support/).
#include "platform/application.h"
#include "platform/autostart.h"
#include "platform/biometrics.h"
#include "platform/clock.h"
#include "platform/idle_clock.h"
#include "platform/keyring.h"
#include "platform/main_thread.h"
#include "platform/notifier.h"
#include "platform/shortcut.h"
#include "platform/tray.h"
#include "platform/windows.h"
#include "platform/workspace.h"

namespace orlenta::platform {

struct Platform {
  MainThread& main_thread;
  Windows& windows;
  Tray& tray;
  Notifier& notifier;
  Shortcut& shortcut;
  Autostart& autostart;
  Keyring& keyring;
  Biometrics& biometrics;
  IdleClock& idle_clock;
  Workspace& workspace;
  Application& application;
  Clock& clock;
};

}  // namespace orlenta::platform
