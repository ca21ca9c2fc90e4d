/*
 * Grabs global key combinations through keybinder and passes each press to a single handler.
 * bound_ keeps the GTK accelerator texts held, so a repeat registration is skipped and
 * unregister_all releases each grab.
 */
#include "linux/linux_shortcut.h"

#include <gdk/gdkwayland.h>
#include <keybinder.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <mutex>

#include "util/accelerator.h"

namespace orlenta::linux_platform {

LinuxShortcut::~LinuxShortcut() { unregister_all(); }

void LinuxShortcut::set_handler(std::function<void(bool pressed)> handler) {
  handler_ = std::move(handler);
}

void LinuxShortcut::on_key(const char*, void* self) {
  // self is the LinuxShortcut given to keybinder_bind; the handler always gets pressed = true.
  auto* shortcut = static_cast<LinuxShortcut*>(self);
  if (shortcut->handler_) shortcut->handler_(true);
}

std::optional<std::string> LinuxShortcut::register_accelerator(const std::string& accelerator) {
  const AcceleratorParse parsed = parse_accelerator(accelerator);
  if (!parsed.accelerator) return parsed.error;
  // keybinder is set up once per process, by whichever instance registers first.
  static std::once_flag once;
  std::call_once(once, [] {
    keybinder_init();
    // Grab the key's own keycode with exactly the named modifiers: the "cooked" mode
    // folds Shift into the keysym and then never matches Shift plus a letter.
    keybinder_set_use_cooked_accelerators(FALSE);
  });
  if (!keybinder_supported()) return "global shortcuts are not supported on this display";
  const std::string keystring = gtk_accelerator_text(*parsed.accelerator);
  // An accelerator already held succeeds without a second grab, so registering the same one twice
  // binds it once.
  if (std::ranges::find(bound_, keystring) != bound_.end()) return std::nullopt;
  if (!keybinder_bind(keystring.c_str(), &LinuxShortcut::on_key, this))
    return "the key combination " + accelerator + " could not be grabbed";
  bound_.push_back(keystring);
  return std::nullopt;
}

bool LinuxShortcut::blocked_by_desktop() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_WAYLAND_DISPLAY(display)) return true;
  // When GDK is not on a Wayland display, the session's environment still marks Wayland:
  // XDG_SESSION_TYPE "wayland" or any non-empty WAYLAND_DISPLAY.
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  return (session && std::string_view(session) == "wayland") || (socket && *socket);
}

std::optional<std::string> LinuxShortcut::unregister_all() {
  // Each grab is released with the same callback it was bound with; the result is always nullopt.
  for (const auto& keystring : bound_) keybinder_unbind(keystring.c_str(), &LinuxShortcut::on_key);
  bound_.clear();
  return std::nullopt;
}

}  // namespace orlenta::linux_platform
