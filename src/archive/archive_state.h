#pragma once
// The archive's managed state: the capture rate window, the back-off after a denied open
// and the open store, all behind one lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "archive/archive_capture.h"
#include "archive/archive_store.h"
#include "commands/call.h"
#include "util/freed_memory.h"
#include "util/serial_queue.h"

namespace orlenta {

inline constexpr const char* kArchiveStateUnavailable = "archive state is unavailable";

// Captures that may wait for their turn: about a minute's worth at the rate limit, and at
// most 16 MiB of them. An ordinary message takes well under a kilobyte, so a minute's worth
// fits many times over; only a backlog whose captures average more than 27 KiB (the
// lengths allow about 69 KiB) meets the byte bound, which keeps what the wait may hold at
// a tenth of the idle application. A capture that would pass either bound is dropped, as
// during the back-off.
inline constexpr BacklogBound kCaptureBacklog{kCaptureRateLimit, 16 * 1024 * 1024};

// A backlog that held at least this much hands the allocator's free pages back once it has
// drained: its records were made on the runtime's threads and freed on the pool's, and
// stay in their arenas otherwise. Rare by design: at the capture rate limit a backlog of
// this size builds up ten times a minute at most.
inline constexpr std::size_t kReturnMemoryAfterBacklog = 4 * 1024 * 1024;

struct ArchiveFields {
  std::chrono::steady_clock::time_point capture_window_start;
  std::uint32_t capture_count = 0;
  std::optional<std::chrono::steady_clock::time_point> last_denied_open;
  // Once open, the store stays for the rest of the process.
  std::unique_ptr<ArchiveStore> store;
};

class ArchiveState {
 public:
  // `created` starts the first capture rate window (pass the platform clock's monotonic time).
  // `return_memory` hands the allocator's free pages back after a large backlog drained.
  explicit ArchiveState(std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now(),
                        std::function<void()> return_memory = return_free_memory)
      : queue_([return_memory = std::move(return_memory)](std::size_t most_held) {
          if (most_held >= kReturnMemoryAfterBacklog) return_memory();
        }) {
    fields_.capture_window_start = created;
  }
  ArchiveState(const ArchiveState&) = delete;
  ArchiveState& operator=(const ArchiveState&) = delete;

  // Archive work waits here for its turn rather than on a pool thread blocked on the lock:
  // an open that waits on the keyring (at a prompt, up to minutes) holds one thread.
  SerialQueue& queue() { return queue_; }

  // Captures dropped since the backlog was last found full (for the log's account of them).
  std::atomic<std::uint64_t>& dropped_captures() { return dropped_captures_; }

  // Runs `work` with the fields under the lock. A CommandError is an ordinary answer; any
  // other failure escaping the work leaves the fields in doubt, so the state refuses all
  // later work with "archive state is unavailable".
  template <class Work>
  auto with_lock(Work&& work) -> std::invoke_result_t<Work, ArchiveFields&> {
    std::lock_guard guard(mutex_);
    if (poisoned_) throw CommandError(kArchiveStateUnavailable);
    try {
      return work(fields_);
    } catch (const CommandError&) {
      throw;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  ArchiveFields fields_;
  SerialQueue queue_;
  std::atomic<std::uint64_t> dropped_captures_{0};
};

}  // namespace orlenta
