#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orlenta {

// The asynchronous runtime: a fixed set of workers for the asynchronous commands and the
// short tasks. Nothing that runs here may wait on a peer (keyring, network, a page, a lock
// held for long): such work goes to the BlockingPool, so a silent peer never starves the
// other commands. Extra tasks wait in the queue.
class Runtime {
 public:
  explicit Runtime(unsigned threads = 0);  // 0: one per processor, at least 4
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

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
