#include "commands/dispatcher.h"

#include <exception>

#include "core/app.h"

namespace orlenta {
namespace {

// Runs the handler and settles the call with its value or its one error text. Nothing a
// handler throws may escape: the page always gets an answer and the process lives on.
void run_and_answer(App& app, const CommandHandler& handler, const Call& call) {
  try {
    CommandAnswer answer = handler(app, call);
    if (!answer.is_deferred()) call.responder.resolve_text(std::move(answer).text());
  } catch (const CommandError& e) {
    call.responder.reject(e.what());
  } catch (const std::exception& e) {
    call.responder.reject(e.what());
  } catch (...) {
    call.responder.reject("command " + call.command + " failed");
  }
}

}  // namespace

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
  app.pool.submit([&app, handler = spec->handler, call = std::move(call)] {
    run_and_answer(app, handler, call);
  });
  return true;
}

}  // namespace orlenta
