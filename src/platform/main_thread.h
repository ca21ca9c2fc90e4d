#pragma once
#include <functional>

namespace orlenta::platform {

// The GUI main thread: window, tray and menu work must run there.
class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs `task` on the main thread soon; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  virtual bool is_main_thread() const = 0;
};

}  // namespace orlenta::platform
