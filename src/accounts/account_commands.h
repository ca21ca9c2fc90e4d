#pragma once
namespace orlenta {
class CommandTable;

// list_accounts, add_account, rename_account, remove_account, open_account, open_archive,
// set_unread.
void register_account_commands(CommandTable& table);

}  // namespace orlenta
