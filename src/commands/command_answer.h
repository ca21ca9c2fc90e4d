#pragma once
#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

#include "util/json.h"

namespace orlenta {

// What a command answers: a JSON value, or JSON text the command has already written (a
// long list written straight as text costs no tree of values that is then dumped again).
// Any value a Json can be made from converts implicitly, so handlers that return a Json
// need no change.
class CommandAnswer {
 public:
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, CommandAnswer> && std::constructible_from<Json, T>)
  CommandAnswer(T&& value) : value_(std::forward<T>(value)) {}

  // `json_text` must be one complete JSON text; it reaches the page byte for byte.
  static CommandAnswer written(std::string json_text) {
    CommandAnswer answer(nullptr);
    answer.written_ = true;
    answer.text_ = std::move(json_text);
    return answer;
  }

  // The handler has kept the call's responder and settles it itself later: the dispatcher
  // answers nothing. For a command that waits for something without holding a worker.
  static CommandAnswer deferred() {
    CommandAnswer answer(nullptr);
    answer.deferred_ = true;
    return answer;
  }
  bool is_deferred() const { return deferred_; }

  // The text the page receives.
  std::string text() && { return written_ ? std::move(text_) : value_.dump(); }

  // The answer as a value (written text read back), for callers that look inside it.
  operator Json() const { return written_ ? Json::parse(text_) : value_; }

 private:
  Json value_;
  bool written_ = false;
  bool deferred_ = false;
  std::string text_;
};

}  // namespace orlenta
