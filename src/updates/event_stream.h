#pragma once
// The server-sent-events stream of the update channel: the parser, the response test and
// the listener's timing rules.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlenta {

struct StreamEvent {
  std::string type;  // "message" when the event names none
  std::string data;
};

// The most one event (its lines included) may hold; a larger one ends the stream.
inline constexpr std::size_t kMaxStreamEventBytes = 64 * 1024;

// Reads an event stream as the server-sent-events standard does: "event", "data", "id" and
// "retry" fields, events end at a blank line, comment lines and events without data are
// not dispatched. Line ends may be CRLF, LF or CR.
class EventStreamParser {
 public:
  // Answers false when an event outgrows kMaxStreamEventBytes (the stream must end).
  bool feed(std::string_view bytes, const std::function<void(const StreamEvent&)>& on_event);

 private:
  void line(std::string_view text, const std::function<void(const StreamEvent&)>& on_event);

  std::string pending_;  // the unfinished line
  std::string type_;
  std::string data_;
  bool has_data_ = false;
  bool started_ = false;  // a leading byte-order mark was looked for
  bool after_cr_ = false;
  std::size_t event_bytes_ = 0;
};

// The channel accepts a response with a 2xx status and a content type of visible ASCII
// (and tabs), at least 17 characters, that begins with "text/event-stream" exactly.
bool event_stream_accepted(long status, const std::optional<std::string>& content_type);

struct ListenerTiming {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds head_timeout{15'000};  // from sending to a complete head
  std::chrono::milliseconds idle_timeout{55'000};  // without a complete event
  std::chrono::milliseconds first_backoff{2'000};
  std::chrono::milliseconds max_backoff{60'000};
};

// The waits between the listener's connection attempts: from the first back-off, twice as
// long each time up to the maximum, and from the first again after an attempt that brought
// an event.
class ListenerBackoff {
 public:
  explicit ListenerBackoff(const ListenerTiming& timing)
      : first_(timing.first_backoff), max_(timing.max_backoff), next_(first_) {}
  // The wait after an attempt that has just ended.
  std::chrono::milliseconds after_attempt(bool got_event);

 private:
  std::chrono::milliseconds first_, max_, next_;
};

}  // namespace orlenta
