#pragma once
#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orlenta::linux_platform {

// A GCancellable that cancels itself when `limit` has passed: hand it to the blocking GIO
// calls of one operation, and a peer that never answers ends them by the deadline.
class CallDeadline {
 public:
  explicit CallDeadline(std::chrono::milliseconds limit);
  ~CallDeadline();
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // Whether the deadline passed (the operation's calls were cancelled for it). A call that
  // had its answer as the bound passed keeps it: judge the call by how it ended, and take
  // this as silence only for a call that ended cancelled.
  bool expired() const { return expired_.load(); }

 private:
  GCancellable* cancellable_;
  std::atomic<bool> expired_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread timer_;
};

}  // namespace orlenta::linux_platform
