#pragma once
namespace orlenta {
class CommandTable;

// open_settings.
void register_windows_commands(CommandTable& table);

}  // namespace orlenta
