/*
 * Adds the two update commands to the command table, both in async mode, each bound to its handler
 * function.
 */
#include "updates/update_commands.h"

#include "commands/dispatcher.h"
#include "updates/update_action.h"
#include "updates/update_notice.h"

namespace orlenta {

void register_update_commands(CommandTable& table) {
  table.add("update_action", CommandMode::Async, update_action);
  table.add("update_notice", CommandMode::Async, update_notice);
}

}  // namespace orlenta
