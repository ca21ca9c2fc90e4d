#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "drops/page_send.h"

namespace orlenta::drops {

// The page's answer to one drop's target query, handed from the main thread to the drop
// worker. The query's result callback owns the sending end.
class TargetReply {
 public:
  void send(std::string text);
  // The sending end is gone; a waiting worker stops waiting.
  void close();
  // The reply, or none when it does not come before the deadline or the sender is gone.
  std::optional<std::string> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> text_;
  bool closed_ = false;
};

struct DropJob {
  std::shared_ptr<TargetReply> target_reply;
  std::vector<std::filesystem::path> paths;
  std::uint64_t id = 0;
};

// What a drop worker needs of its window; callable from the worker's thread.
struct DropWindow {
  PageSend send;
  std::function<void(const std::string& title, const std::string& body)> notify;
  PageWaits waits;
};

// Serves one drop: waits for its target, vets its paths, streams the accepted files to
// the page, commits them and tells the user what was left out.
void serve_drop(const DropJob& job, const DropWindow& window);

// One window's drops, served one at a time in the order they were queued, on a thread of
// the window's own: a drop waits for its page and reads its files without holding a thread
// that commands need.
class DropWorker : public std::enable_shared_from_this<DropWorker> {
 public:
  explicit DropWorker(DropWindow window) : window_(std::move(window)) {}
  // Starts the worker's thread; the thread ends once the worker is closed and its queue is
  // empty. False when no thread could be started: the worker then takes no jobs.
  bool start();
  // False once the worker is closed.
  bool enqueue(DropJob job);
  // Takes no more jobs; those queued already are still served.
  void close();

 private:
  void run();

  const DropWindow window_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<DropJob> jobs_;
  bool closed_ = false;
};

}  // namespace orlenta::drops
