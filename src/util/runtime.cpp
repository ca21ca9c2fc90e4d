/*
 * A fixed set of worker threads takes tasks from one shared queue in the order submitted and runs
 * each task outside the lock. Destruction lets the workers finish every task already queued before
 * they exit.
 */
#include "util/runtime.h"

#include <algorithm>

namespace orlenta {

Runtime::Runtime(unsigned threads) {
  if (threads == 0) threads = std::max(4u, std::thread::hardware_concurrency());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

Runtime::~Runtime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void Runtime::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void Runtime::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue gets past the wait only once stopping is set, so a worker returns only
      // after the queue has drained.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A failing task must not take the runtime down; tasks report their own errors.
    }
  }
}

}  // namespace orlenta
