/*
 * A timer thread waits on the condition variable for up to the limit; unless the destructor sets
 * finished_ first, it marks the deadline expired and cancels the cancellable.
 */
#include "linux/call_deadline.h"

namespace orlenta::linux_platform {

CallDeadline::CallDeadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
  timer_ = std::thread([this, limit] {
    std::unique_lock lock(mutex_);
    if (done_.wait_for(lock, limit, [this] { return finished_; })) return;
    expired_ = true;
    g_cancellable_cancel(cancellable_);
  });
}

CallDeadline::~CallDeadline() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  done_.notify_all();
  timer_.join();
  g_object_unref(cancellable_);
}

}  // namespace orlenta::linux_platform
