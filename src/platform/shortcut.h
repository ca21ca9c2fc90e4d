#pragma once
#include <functional>
#include <optional>
#include <string>

namespace orlenta::platform {

// One global keyboard shortcut at a time, given as accelerator text ("CmdOrCtrl+Shift+W").
class Shortcut {
 public:
  virtual ~Shortcut() = default;
  // pressed = true on press, false on release.
  virtual void set_handler(std::function<void(bool pressed)> handler) = 0;
  // Answers none on success, else the parser's or the grab's error text.
  virtual std::optional<std::string> register_accelerator(const std::string& accelerator) = 0;
  // Answers none on success, else an error text.
  virtual std::optional<std::string> unregister_all() = 0;
  // Whether the desktop keeps a registered shortcut from firing (a Wayland session blocks
  // global key grabs). Main thread.
  virtual bool blocked_by_desktop() const { return false; }
};

}  // namespace orlenta::platform
