/*
 * Keeps at most one update check running and batches the checks that arrive meanwhile into a
 * single waiting run, whose force is true if any of theirs is.
 */
#include "updates/check_lock.h"

namespace orlenta {

bool CheckLock::enqueue(bool force, CheckDone done) {
  std::lock_guard lock(mutex_);
  if (!running_) {
    running_ = true;
    current_ = Batch{force, {}};
    current_.callers.push_back(std::move(done));
    return true;
  }
  if (!waiting_) waiting_.emplace();
  waiting_->force = waiting_->force || force;
  waiting_->callers.push_back(std::move(done));
  return false;
}

std::optional<bool> CheckLock::finish(const CheckOutcome& outcome) {
  Batch ended;
  std::optional<bool> next;
  {
    std::lock_guard lock(mutex_);
    ended = std::move(current_);
    current_ = Batch{};
    if (waiting_) {
      current_ = std::move(*waiting_);
      waiting_.reset();
      next = current_.force;
    } else {
      running_ = false;
    }
  }
  // The callers are called after the mutex is released, so a callback may call enqueue again
  // without deadlock.
  for (const auto& done : ended.callers) {
    if (!done) continue;
    try {
      done(outcome);
    } catch (...) {
      // One caller's failure must not keep the outcome from the others.
    }
  }
  return next;
}

}  // namespace orlenta
