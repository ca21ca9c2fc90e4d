#include "util/blocking_pool.h"

#include <system_error>

namespace orlenta {

BlockingPool::BlockingPool(unsigned max_threads, std::chrono::milliseconds idle_time)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_time_(idle_time) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  thread_ended_.wait(lock, [this] { return running_.empty(); });
  join_finished(lock);
}

bool BlockingPool::submit(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  join_finished(lock);
  // Each idle thread takes one queued task; any task beyond them gets a thread of its own.
  if (queue_.size() >= idle_ && running_.size() < max_threads_) {
    try {
      std::thread thread([this] { run(); });
      const auto id = thread.get_id();
      running_.emplace(id, std::move(thread));
    } catch (const std::system_error&) {
      // Every thread in running_ looks at the queue before it ends, so one will take it.
      if (running_.empty()) return false;
    }
  }
  queue_.push_back(std::move(task));
  wake_.notify_one();
  return true;
}

std::size_t BlockingPool::threads() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

std::size_t BlockingPool::idle_threads() const {
  std::lock_guard lock(mutex_);
  return idle_;
}

void BlockingPool::join_finished(std::unique_lock<std::mutex>& lock) {
  if (finished_.empty()) return;
  std::vector<std::thread> ended;
  ended.swap(finished_);
  lock.unlock();
  for (auto& thread : ended) thread.join();  // each has left its loop: the join is short
  lock.lock();
}

void BlockingPool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool has_work =
        wake_.wait_for(lock, idle_time_, [this] { return stopping_ || !queue_.empty(); }) &&
        !queue_.empty();
    --idle_;
    if (!has_work) break;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A failing task must not take its thread down; tasks report their own errors.
    }
    task = nullptr;  // what the task held goes before the thread waits again
    lock.lock();
  }
  auto self = running_.extract(std::this_thread::get_id());
  finished_.push_back(std::move(self.mapped()));
  thread_ended_.notify_all();
}

}  // namespace orlenta
