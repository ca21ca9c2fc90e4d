/*
 * Runs the two background update loops on their own threads, which share one mutex-guarded stop
 * flag and a condition variable. The periodic loop checks and then sleeps for the spacing. The
 * listener loop opens one event-stream connection and then sleeps for the backoff's delay. The
 * destructor sets the flag, wakes both sleepers and joins whichever threads were started.
 */
#include "updates/update_tasks.h"

#include "updates/http_stream.h"

namespace orlenta {

using Clock = std::chrono::steady_clock;

UpdateTasks::UpdateTasks(std::function<void(bool)> check, ListenerTiming timing, std::string ca_file)
    : check_(std::move(check)), timing_(timing), ca_file_(std::move(ca_file)) {}

UpdateTasks::~UpdateTasks() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Notifying after the mutex is released is fine, because the predicate wait rechecks stopping_
  // and cannot miss the stop.
  wake_.notify_all();
  if (periodic_.joinable()) periodic_.join();
  if (listener_.joinable()) listener_.join();
}

bool UpdateTasks::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool UpdateTasks::sleep_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // The predicate form returns true when stopping_ became true, so the negation is true only when
  // the full duration passed.
  return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void UpdateTasks::start_periodic_check(std::chrono::milliseconds spacing) {
  periodic_ = std::thread([this, spacing] {
    do check_(false);
    while (sleep_for(spacing));
  });
}

void UpdateTasks::start_listener(std::string channel_url) {
  listener_ = std::thread([this, url = std::move(channel_url)] {
    ListenerBackoff backoff(timing_);
    while (!stopping())
      if (!sleep_for(backoff.after_attempt(listen_once(url)))) return;
  });
}

bool UpdateTasks::listen_once(const std::string& channel_url) {
  EventStreamParser parser;
  bool got_event = false;
  bool accepted = false;
  const auto sent = Clock::now();
  // Until the head arrives, the head timeout applies; after that, the head and each event move the
  // deadline to the idle timeout.
  auto deadline = sent + timing_.head_timeout;

  HttpRequest request;
  request.url = channel_url;
  request.accept = "text/event-stream";
  request.ca_file = ca_file_;
  request.connect_timeout = timing_.connect_timeout;
  request.on_head = [&](const HttpHead& head) {
    const auto it = head.headers.find("content-type");
    accepted = event_stream_accepted(
        head.status, it == head.headers.end() ? std::nullopt : std::optional(it->second));
    deadline = Clock::now() + timing_.idle_timeout;
    return accepted;
  };
  request.on_body = [&](std::string_view chunk) {
    return parser.feed(chunk, [&](const StreamEvent& event) {
      got_event = true;
      if (event.type == "release") check_(true);  // the stream waits meanwhile
      // The deadline is reset after the check returns, so a slow forced check does not count as
      // idle stream time.
      deadline = Clock::now() + timing_.idle_timeout;
    });
  };
  // Becomes false once the tasks stop or the current deadline passes.
  request.keep_going = [&] { return !stopping() && Clock::now() < deadline; };
  (void)http_get(request);
  // Only a parsed event counts, whatever the HTTP outcome, so a connection that opened but stayed
  // silent reports false.
  return got_event;
}

}  // namespace orlenta
