#include "app/register_commands.h"

#include "commands/dispatcher.h"

namespace orlenta {

// The one list of command areas. Each area exposes register_<area>_commands in
// src/<area>/<area>_commands.h; add its include and its call here.
void register_all_commands(CommandTable& table) {
  (void)table;
}

}  // namespace orlenta
