/*
 * Turns raw stream bytes into events: feed splits them into lines, line gathers fields until a
 * blank line dispatches the event, and a per-event byte count enforces the size limit.
 * event_stream_accepted tests a response head, and ListenerBackoff computes the waits between
 * connection attempts.
 */
#include "updates/event_stream.h"

#include <algorithm>

namespace orlenta {

bool EventStreamParser::feed(std::string_view bytes,
                             const std::function<void(const StreamEvent&)>& on_event) {
  if (!started_) {
    pending_.append(bytes);
    // While the bytes so far could still be the start of a byte-order mark, nothing is decided;
    // once it is, the buffered bytes are fed again through the started path.
    if (pending_.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(pending_)) return true;
    if (pending_.starts_with("\xEF\xBB\xBF")) pending_.erase(0, 3);
    started_ = true;
    bytes = {};
    std::string first;
    first.swap(pending_);
    return feed(first, on_event);
  }
  for (char c : bytes) {
    // Example: a\r\nb gives the lines a and b, with no blank line between them.
    if (after_cr_ && c == '\n') {  // the LF of a CRLF
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    if (c == '\r' || c == '\n') {
      line(pending_, on_event);
      pending_.clear();
      continue;
    }
    pending_.push_back(c);
    // Counts the event's finished lines plus the unfinished one, so an endless line also ends the
    // stream.
    if (event_bytes_ + pending_.size() > kMaxStreamEventBytes) return false;
  }
  return true;
}

void EventStreamParser::line(std::string_view text,
                             const std::function<void(const StreamEvent&)>& on_event) {
  if (text.empty()) {
    if (has_data_) on_event(StreamEvent{type_.empty() ? "message" : type_, data_});
    type_.clear();
    data_.clear();
    has_data_ = false;
    event_bytes_ = 0;
    return;
  }
  event_bytes_ += text.size() + 1;
  if (text.front() == ':') return;
  const auto colon = text.find(':');
  std::string_view field = text.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (field == "event") {
    type_ = value;
  } else if (field == "data") {
    if (has_data_) data_.push_back('\n');
    data_.append(value);
    has_data_ = true;
  }
  // "id" and "retry" are read and not used: the listener keeps its own back-off.
}

bool event_stream_accepted(long status, const std::optional<std::string>& content_type) {
  if (status < 200 || status > 299 || !content_type) return false;
  const std::string& type = *content_type;
  const bool visible = std::ranges::all_of(type, [](char c) {
    return c == '\t' || (c >= 0x20 && c < 0x7f);
  });
  return visible && type.size() >= 17 && type.starts_with("text/event-stream");
}

std::chrono::milliseconds ListenerBackoff::after_attempt(bool got_event) {
  if (got_event) next_ = first_;
  const auto wait = next_;
  // Example with the defaults: waits of 2, 4, 8, 16 and 32 s, then 60 s on each attempt until one
  // brings an event.
  next_ = std::min(next_ * 2, max_);
  return wait;
}

}  // namespace orlenta
