#pragma once
namespace orlenta {
class CommandTable;

// get_settings and set_settings.
void register_settings_commands(CommandTable& table);

}  // namespace orlenta
