#include "commands/dispatcher.h"

#include <exception>

#include "core/app.h"

namespace orlenta {
namespace {

// Runs the handler and settles the call with its value or its one error text. Nothing a
// handler throws may escape: the page always gets an answer and the process lives on.
template <class Work>
void run_and_answer(const Work& work, const Responder& responder, const std::string& command) {
  try {
    CommandAnswer answer = work();
    if (!answer.is_deferred()) responder.resolve_text(std::move(answer).text());
  } catch (const CommandError& e) {
    responder.reject(e.what());
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("command " + command + " failed");
  }
}

void run_and_answer(App& app, const CommandHandler& handler, const Call& call) {
  run_and_answer([&] { return handler(app, call); }, call.responder, call.command);
}

}  // namespace

void settle_call(const Responder& responder, const std::string& command,
                 const std::function<CommandAnswer()>& work) {
  run_and_answer(work, responder, command);
}

void CommandTable::add(const std::string& name, CommandMode mode, CommandHandler handler) {
  commands_[name] = CommandSpec{mode, std::move(handler)};
}

const CommandSpec* CommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

bool invoke_handler(App& app, const CommandTable& table, Call call) {
  const CommandSpec* spec = table.find(call.command);
  if (!spec) return false;
  if (spec->mode == CommandMode::Sync) {
    run_and_answer(app, spec->handler, call);
    return true;
  }
  // The task keeps its own copy of the handler: the table may change while it waits.
  const Responder responder = call.responder;
  auto task = [&app, handler = spec->handler, call = std::move(call)] {
    run_and_answer(app, handler, call);
  };
  if (spec->mode == CommandMode::Async) app.runtime.submit(std::move(task));
  else if (!app.blocking.submit(std::move(task))) responder.reject(kNoWorkerThread);
  return true;
}

CommandAnswer answer_on_blocking_pool(App& app, const Call& call,
                                      std::function<CommandAnswer()> work) {
  if (!app.blocking.submit([work = std::move(work), responder = call.responder, command = call.command] {
        run_and_answer(work, responder, command);
      }))
    throw CommandError(kNoWorkerThread);
  return CommandAnswer::deferred();
}

}  // namespace orlenta
