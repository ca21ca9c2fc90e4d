#include "util/serial_queue.h"

#include <algorithm>
#include <utility>

namespace orlenta {

SerialQueue::SerialQueue(Drained on_drained) : tasks_(std::make_shared<Tasks>()) {
  tasks_->on_drained = std::move(on_drained);
}

SerialQueue::Posted SerialQueue::post(BlockingPool& pool, std::function<void()> task, BacklogBound bound,
                                      std::size_t bytes) {
  std::lock_guard lock(tasks_->mutex);
  if (tasks_->queue.size() >= bound.tasks || bytes > bound.bytes ||
      tasks_->held_bytes > bound.bytes - bytes)
    return Posted::Full;
  tasks_->queue.push_back({std::move(task), bytes});
  tasks_->held_bytes += bytes;
  // Still under the lock: no task can join the queue unless a drain will run it.
  if (!tasks_->draining) {
    if (!pool.submit([tasks = tasks_] { drain(tasks); })) {
      tasks_->queue.pop_back();
      tasks_->held_bytes -= bytes;
      return Posted::NoThread;
    }
    tasks_->draining = true;
  }
  tasks_->most_held = std::max(tasks_->most_held, tasks_->held_bytes);
  return Posted::Queued;
}

std::size_t SerialQueue::waiting() const {
  std::lock_guard lock(tasks_->mutex);
  return tasks_->queue.size();
}

std::size_t SerialQueue::held_bytes() const {
  std::lock_guard lock(tasks_->mutex);
  return tasks_->held_bytes;
}

void SerialQueue::drain(const std::shared_ptr<Tasks>& tasks) {
  for (;;) {
    Entry entry;
    {
      std::unique_lock lock(tasks->mutex);
      if (tasks->queue.empty()) {
        tasks->draining = false;
        const std::size_t most = std::exchange(tasks->most_held, tasks->held_bytes);
        lock.unlock();
        if (tasks->on_drained) tasks->on_drained(most);
        return;
      }
      entry = std::move(tasks->queue.front());
      tasks->queue.pop_front();
    }
    try {
      entry.task();
    } catch (...) {
      // Tasks report their own failures; the rest of the queue still runs.
    }
    entry.task = nullptr;  // what the task held goes before its bytes stop counting
    std::lock_guard lock(tasks->mutex);
    tasks->held_bytes -= entry.bytes;
  }
}

}  // namespace orlenta
