#pragma once
#include <functional>
#include <string>
#include <unordered_map>

#include "commands/call.h"
#include "commands/command_answer.h"

namespace orlenta {

struct App;

enum class CommandMode {
  Sync,      // runs on the calling (main) thread inside the dispatcher
  Async,     // runs as a task on the asynchronous runtime
  Blocking,  // asynchronous, but its work can wait on a peer: runs on the blocking-work pool
};

// A command body: decodes its arguments (commands/args.h), checks the caller, the lock
// and the arguments, does the work, and answers a JSON value (null for none) or JSON text
// it has written, or defers and settles the call's responder itself. Failures are thrown
// as CommandError with the exact text.
using CommandHandler = std::function<CommandAnswer(App& app, const Call& call)>;

struct CommandSpec {
  CommandMode mode;
  CommandHandler handler;
};

// The application's command table. Each area registers the commands it has built.
class CommandTable {
 public:
  void add(const std::string& name, CommandMode mode, CommandHandler handler);
  const CommandSpec* find(const std::string& name) const;

 private:
  std::unordered_map<std::string, CommandSpec> commands_;
};

// Picks the handler by exact name and runs it: synchronous commands at once, asynchronous
// ones on the runtime or the blocking-work pool. Answers false (and leaves the call unanswered) for an unknown
// name; the bridge then rejects it with "Command {} not found".
bool invoke_handler(App& app, const CommandTable& table, Call call);

// Runs `work` and settles the call with its answer or its error text: for a handler that
// answered deferred and runs its work elsewhere.
void settle_call(const Responder& responder, const std::string& command,
                 const std::function<CommandAnswer()>& work);

// For a handler whose remaining work can wait on a peer: runs `work` on the blocking-work
// pool, which answers the call when it ends, and answers deferred at once.
CommandAnswer answer_on_blocking_pool(App& app, const Call& call,
                                      std::function<CommandAnswer()> work);

}  // namespace orlenta
