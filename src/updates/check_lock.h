#pragma once
// The update checks' asynchronous lock: one check runs at a time, and a check that arrives
// meanwhile waits in a queue, not on a thread. Every check that arrives during a run shares
// the next run, which is forced when any of them is: each caller still gets a check that
// began after it asked, and a waiting check always runs right after the one in progress,
// however many forced checks keep arriving.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orlenta {

// A check's outcome: none on success (a skipped check included), else the error text.
using CheckOutcome = std::optional<std::string>;
using CheckDone = std::function<void(const CheckOutcome&)>;

class CheckLock {
 public:
  // Queues a check. Answers true when the lock was free: the caller now holds it and must
  // start a run with this force. Otherwise the check waits for the run finish() starts.
  [[nodiscard]] bool enqueue(bool force, CheckDone done);

  // Ends the running check: the lock passes to the waiting checks, if any, and their run's
  // force is answered (the caller starts it); none when the lock is free again. Then the
  // ended run's callers get its outcome.
  [[nodiscard]] std::optional<bool> finish(const CheckOutcome& outcome);

 private:
  struct Batch {
    bool force = false;
    std::vector<CheckDone> callers;
  };

  std::mutex mutex_;
  bool running_ = false;
  Batch current_;
  std::optional<Batch> waiting_;
};

}  // namespace orlenta
