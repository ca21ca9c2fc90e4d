#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orlenta {

// The runtime's blocking-work pool: work that can wait on a peer or on a lock held for long
// (the archive's database and keyring, the update download and installation, the
// transcription request, the desktop's D-Bus calls). A task never waits for a thread busy
// with another: a new one is made while fewer than `max_threads` run, and a thread idle
// for `idle_time` ends. So a silent peer holds only the threads of the work that asked it.
inline constexpr const char* kNoWorkerThread = "no worker thread could be started";

class BlockingPool {
 public:
  static constexpr unsigned kDefaultMaxThreads = 256;
  static constexpr std::chrono::seconds kDefaultIdleTime{10};

  explicit BlockingPool(unsigned max_threads = kDefaultMaxThreads,
                        std::chrono::milliseconds idle_time = kDefaultIdleTime);
  // Runs what is queued, then waits for the threads to end.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues the task for a thread. When no new thread can be made (a process limit), a
  // running thread takes it once free; only when none runs is the task refused: false, and
  // nothing is queued.
  [[nodiscard]] bool submit(std::function<void()> task);

  // Threads alive now (busy or idle), and those of them waiting for a task.
  std::size_t threads() const;
  std::size_t idle_threads() const;

 private:
  void run();
  void join_finished(std::unique_lock<std::mutex>& lock);

  const unsigned max_threads_;
  const std::chrono::milliseconds idle_time_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable thread_ended_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::map<std::thread::id, std::thread> running_;
  // Threads that have ended their loop; joined by the next caller that passes by.
  std::vector<std::thread> finished_;
};

}  // namespace orlenta
