/*
 * Runs submitted tasks on a fixed set of threads that share one mutex-guarded queue. submit wakes
 * one thread, and each thread loops in run. The destructor sets stopping_ and joins the threads,
 * but a thread exits only once the queue is empty, so every task queued before destruction still
 * runs.
 */
#include "util/worker_pool.h"

#include <algorithm>

namespace orlenta {

WorkerPool::WorkerPool(unsigned threads) {
  // hardware_concurrency may report 0; taking the maximum with 4 then gives 4 threads.
  if (threads == 0) threads = std::max(4u, std::thread::hardware_concurrency());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Reached with an empty queue only when stopping_ is set, since the wait returns for nothing
      // else.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // A failing task must not take the pool down; tasks report their own errors.
    }
  }
}

}  // namespace orlenta
