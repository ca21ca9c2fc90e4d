#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orlenta {

// The program's one pool of worker threads: asynchronous commands, their blocking
// database and network work, and background checks all run here. Bounded: a fixed
// number of threads; extra tasks wait in the queue.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 0);  // 0: one per processor, at least 4
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orlenta
