#pragma once

namespace orlenta {
class CommandTable;

// get_lock_status, lock_app, unlock_password, unlock_biometric, set_app_lock_password,
// change_app_lock_password, disable_app_lock, set_app_lock_options,
// set_biometric_enabled, reset_app_lock; all synchronous.
void register_lock_commands(CommandTable& table);

}  // namespace orlenta
