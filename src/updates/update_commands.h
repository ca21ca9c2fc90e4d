#pragma once
namespace orlenta {

class CommandTable;

// update_action (the settings page's update section) and update_notice (the update card).
void register_update_commands(CommandTable& table);

}  // namespace orlenta
