#include "lock/lock_window.h"

#include "core/app.h"
#include "lock/lock_guard.h"
#include "platform/windows.h"
#include "util/ignoring_errors.h"

namespace orlenta {
namespace {

constexpr const char* kLockLabel = "lock";

platform::WindowSpec lock_window_spec() {
  platform::WindowSpec spec;
  spec.label = kLockLabel;
  spec.url = "app://localhost/lock.html";
  spec.title = "Orlenta Archive — Locked";
  spec.width = 420;
  spec.height = 540;
  spec.resizable = false;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.centered = true;
  spec.visible = true;
  return spec;
}

}  // namespace

void show_lock_window(App& app) {
  auto& windows = app.platform.windows;
  if (windows.exists(kLockLabel)) {
    ignoring_errors([&] { windows.show(kLockLabel); });
    ignoring_errors([&] { windows.focus(kLockLabel); });
    return;
  }
  try {
    windows.create(lock_window_spec());
  } catch (const std::exception&) {
    return;  // no lock window; the application stays locked
  }
  // While locked the user cannot close the way back in; unlocking destroys it directly.
  windows.on_close_requested(kLockLabel, [&app](const std::string&) { return is_unlocked(app); });
  ignoring_errors([&] { windows.focus(kLockLabel); });
}

}  // namespace orlenta
