#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "util/json.h"

namespace orlenta {

// The window and page a command call came from.
struct Caller {
  std::string label;     // window label ("settings", "wa-default", …)
  std::string page_url;  // the calling top frame's URL
  bool local_page = false;  // the page is served on the application's own protocol
};

// The raw HTTP-like request behind a call: header names in lower case, the body as sent.
struct RawRequest {
  std::map<std::string, std::string> headers;
  std::string body;
};

// Settles a page's promise exactly once; later calls are ignored. Thread-safe; the
// platform layer decides on which thread the answer reaches the page.
class Responder {
 public:
  using Sink = std::function<void(bool ok, const std::string& json_or_error)>;
  Responder() = default;
  explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(const Json& value) const { settle(true, value.dump()); }
  // Settles with JSON text already written, sent as it is.
  void resolve_text(const std::string& json_text) const { settle(true, json_text); }
  void reject(const std::string& error) const { settle(false, error); }
  bool settled() const { return state_ && state_->done.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> done{false};
  };
  void settle(bool ok, const std::string& text) const {
    if (!state_ || state_->done.exchange(true)) return;
    if (state_->sink) state_->sink(ok, text);
  }
  std::shared_ptr<State> state_;
};

// One command call from a page, as the command bridge hands it to the dispatcher.
struct Call {
  std::string command;
  Caller caller;
  Json args = Json::object();  // the argument object as the page sent it
  bool bytes_payload = false;  // the page sent raw bytes instead of an argument object
  // For an argument whose value repeats a key (or which is itself repeated): the first
  // repeated key. Decoding that argument fails with "duplicate field `{}`".
  std::map<std::string, std::string> duplicate_fields;
  RawRequest request;
  Responder responder;
};

// A command's failure: the one error text that rejects the page's call.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace orlenta
