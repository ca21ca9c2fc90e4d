#pragma once
// Runs one command call through the dispatcher and waits for its answer.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app.h"
#include "commands/dispatcher.h"

namespace orlenta::test {

struct Answer {
  bool ok = false;
  std::string text;  // the JSON value, or the error text
  Json value() const { return Json::parse(text); }
};

class AnswerBox {
 public:
  Responder responder() {
    auto self = state_;
    return Responder([self](bool ok, const std::string& text) {
      std::lock_guard g(self->mutex);
      self->answer = Answer{ok, text};
      self->cv.notify_all();
    });
  }
  // Waits for the answer of an asynchronous command (none after the bound, by default a
  // generous one).
  std::optional<Answer> wait(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    std::unique_lock g(state_->mutex);
    state_->cv.wait_for(g, bound, [&] { return state_->answer.has_value(); });
    return state_->answer;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Answer> answer;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Dispatches the call over the app's own command table and waits for the answer.
inline Answer run_command(App& app, Call call) {
  AnswerBox box;
  call.responder = box.responder();
  if (!invoke_handler(app, app.commands, std::move(call))) return {false, "not handled"};
  auto answer = box.wait();
  return answer ? *answer : Answer{false, "no answer"};
}

}  // namespace orlenta::test
