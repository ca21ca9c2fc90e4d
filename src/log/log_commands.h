#pragma once
namespace orlenta {
class CommandTable;

// dlog: page scripts' lines in the diagnostic log.
void register_log_commands(CommandTable& table);

}  // namespace orlenta
