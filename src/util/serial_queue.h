#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "util/blocking_pool.h"

namespace orlenta {

// How much may wait in a SerialQueue: tasks waiting for their turn, and the bytes held by
// the tasks that wait or run (as their posters count them).
struct BacklogBound {
  std::size_t tasks = std::numeric_limits<std::size_t>::max();
  std::size_t bytes = std::numeric_limits<std::size_t>::max();
};

// Work that runs one task at a time (it all serialises on one lock anyway) waits here, in a
// queue of its own, instead of on threads of the blocking-work pool: however long the
// backlog, it holds one pool thread, and the pool's other work never waits behind it.
class SerialQueue {
 public:
  enum class Posted { Queued, Full, NoThread };

  // Called on the pool thread each time the queue has run empty, with the most bytes it
  // held since it last ran empty.
  using Drained = std::function<void(std::size_t most_held)>;

  explicit SerialQueue(Drained on_drained = {});
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Queues `task`, which holds `bytes`, behind the others, unless that would pass `bound`
  // (Full) or the pool can make no thread to run them (NoThread); nothing is queued then.
  // Tasks run in order on `pool`; what one throws is its own business. A task's bytes
  // count until it has run and is gone.
  Posted post(BlockingPool& pool, std::function<void()> task, BacklogBound bound = {},
              std::size_t bytes = 0);

  // Tasks waiting for their turn (not the one running).
  std::size_t waiting() const;
  // Bytes held by the tasks that wait or run.
  std::size_t held_bytes() const;

 private:
  struct Entry {
    std::function<void()> task;
    std::size_t bytes = 0;
  };
  struct Tasks {
    std::mutex mutex;
    std::deque<Entry> queue;
    std::size_t held_bytes = 0;
    std::size_t most_held = 0;  // since the queue last ran empty
    bool draining = false;  // a pool task runs the queue
    Drained on_drained;
  };
  static void drain(const std::shared_ptr<Tasks>& tasks);

  // Shared with the pool task that drains it, which may outlive this object.
  std::shared_ptr<Tasks> tasks_;
};

}  // namespace orlenta
