#pragma once
#include <thread>

#include "platform/main_thread.h"

namespace orlenta::linux_platform {

// The GTK main thread. Work is queued with g_idle_add, which always runs it from the
// default main loop (g_main_context_invoke may run it at once on the calling thread).
class LinuxMainThread final : public platform::MainThread {
 public:
  LinuxMainThread();  // construct on the main thread
  void post(std::function<void()> task) override;
  bool is_main_thread() const override;

 private:
  std::thread::id main_id_;
};

}  // namespace orlenta::linux_platform
