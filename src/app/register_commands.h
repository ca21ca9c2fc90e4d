#pragma once
namespace orlenta {
class CommandTable;

// Registers every area's commands in the application's command table.
void register_all_commands(CommandTable& table);

}  // namespace orlenta
