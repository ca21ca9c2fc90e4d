#include "util/serial_queue.h"

namespace orlenta {

SerialQueue::Posted SerialQueue::post(BlockingPool& pool, std::function<void()> task,
                                      std::size_t limit) {
  std::lock_guard lock(tasks_->mutex);
  if (tasks_->queue.size() >= limit) return Posted::Full;
  tasks_->queue.push_back(std::move(task));
  if (tasks_->draining) return Posted::Queued;
  // Still under the lock: no task can join the queue unless a drain will run it.
  if (!pool.submit([tasks = tasks_] { drain(tasks); })) {
    tasks_->queue.pop_back();
    return Posted::NoThread;
  }
  tasks_->draining = true;
  return Posted::Queued;
}

std::size_t SerialQueue::waiting() const {
  std::lock_guard lock(tasks_->mutex);
  return tasks_->queue.size();
}

void SerialQueue::drain(const std::shared_ptr<Tasks>& tasks) {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(tasks->mutex);
      if (tasks->queue.empty()) {
        tasks->draining = false;
        return;
      }
      task = std::move(tasks->queue.front());
      tasks->queue.pop_front();
    }
    try {
      task();
    } catch (...) {
      // Tasks report their own failures; the rest of the queue still runs.
    }
  }
}

}  // namespace orlenta
