#include "log/log_commands.h"

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "util/utf8.h"
#include "log/diagnostic_log.h"

namespace orlenta {
namespace {

// Page messages are cut to this many characters (Unicode scalar values, not bytes).
constexpr std::size_t kPageMessageLimit = 300;

Json dlog(App&, const Call& call) {
  const std::string msg = to_valid_utf8(arg_text(call, "msg"));
  append_log_line("js: " + std::string(first_scalars(msg, kPageMessageLimit)));
  return nullptr;
}

}  // namespace

void register_log_commands(CommandTable& table) { table.add("dlog", CommandMode::Sync, dlog); }

}  // namespace orlenta
