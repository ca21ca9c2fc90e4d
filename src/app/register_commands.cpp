/*
 * Collects every command area's registration function in one place; register_all_commands runs
 * them in a fixed order into the single CommandTable it is given.
 */
#include "app/register_commands.h"

#include "accounts/account_commands.h"
#include "archive/archive_commands.h"
#include "commands/dispatcher.h"
#include "downloads/download_commands.h"
#include "links/link_commands.h"
#include "lock/lock_commands.h"
#include "log/log_commands.h"
#include "notifications/notification_commands.h"
#include "settings/settings_commands.h"
#include "transcription/transcription_commands.h"
#include "updates/update_commands.h"
#include "windows/windows_commands.h"

namespace orlenta {

// The one list of command areas.
void register_all_commands(CommandTable& table) {
  // Each call adds one area's commands to the same table, in the order listed. An area whose
  // registration function is not called here registers nothing through this function.
  register_log_commands(table);
  register_notification_commands(table);
  register_settings_commands(table);
  register_windows_commands(table);
  register_account_commands(table);
  register_lock_commands(table);
  register_archive_commands(table);
  register_transcription_commands(table);
  register_update_commands(table);
  register_download_commands(table);
  register_link_commands(table);
}

}  // namespace orlenta
