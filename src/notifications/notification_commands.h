#pragma once
namespace orlenta {
class CommandTable;

// notify: desktop notifications asked for by the account windows' pages.
void register_notification_commands(CommandTable& table);

}  // namespace orlenta
