#pragma once
#include <glib.h>

#include <functional>
#include <thread>

namespace orlenta::linux_platform {

// A thread of its own running a GLib main context, for asynchronous D-Bus work whose
// callbacks must not land on the GTK main thread.
class GLibLoopThread {
 public:
  GLibLoopThread();
  ~GLibLoopThread();  // quits after what was posted so far, then joins
  GLibLoopThread(const GLibLoopThread&) = delete;
  GLibLoopThread& operator=(const GLibLoopThread&) = delete;

  // Runs the task on the loop's thread, later (never at once on the caller's thread).
  void post(std::function<void()> task);
  // Ends the loop once the tasks posted so far have run; callable from any thread.
  void quit();
  GMainContext* context() const { return context_; }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

}  // namespace orlenta::linux_platform
