#pragma once
#include <string>
#include <vector>

#include "platform/shortcut.h"

namespace orlenta::linux_platform {

// A global shortcut grabbed on the X11 root window through keybinder. keybinder reports
// key presses only, so the handler always receives pressed = true; a release is never
// reported. Needs GTK initialised; all calls on the main thread.
class LinuxShortcut final : public platform::Shortcut {
 public:
  LinuxShortcut() = default;
  ~LinuxShortcut() override;
  LinuxShortcut(const LinuxShortcut&) = delete;
  LinuxShortcut& operator=(const LinuxShortcut&) = delete;

  void set_handler(std::function<void(bool pressed)> handler) override;
  std::optional<std::string> register_accelerator(const std::string& accelerator) override;
  std::optional<std::string> unregister_all() override;
  // A Wayland session: GDK talks to a Wayland display, or the session says it is one (an X11
  // connection there is XWayland's, whose grabs see keys only while its own windows have focus).
  bool blocked_by_desktop() const override;

 private:
  static void on_key(const char* keystring, void* self);

  std::function<void(bool)> handler_;
  std::vector<std::string> bound_;  // GTK accelerator texts we hold
};

}  // namespace orlenta::linux_platform
