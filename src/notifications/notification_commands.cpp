/*
 * Handles the notify command that pages call. It logs every call and drops the notice while the
 * app is locked or notifications are off in settings. Otherwise it puts the calling account's name
 * in front of the title when there are several accounts, and posts the notice.
 */
#include "notifications/notification_commands.h"

#include "accounts/accounts_file.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "core/account_label.h"
#include "lock/lock_guard.h"
#include "log/diagnostic_log.h"
#include "notifications/notifications.h"
#include "settings/settings.h"

namespace orlenta {
namespace {

// With several accounts the title names the account whose window asked: "Work: Anna".
std::string title_for_caller(const std::string& label, const std::string& title) {
  const AccountsFile file = load_accounts_file();
  // The bare title is kept in three cases: a single account, a caller that is not an account
  // window, or an id that matches no account.
  if (file.accounts.size() <= 1 || !is_account_label(label)) return title;
  const std::string id = account_id_of_label(label);
  for (const Account& account : file.accounts)
    if (account.id == id) return account.name + ": " + title;
  return title;
}

Json notify(App& app, const Call& call) {
  const std::string title = arg_text(call, "title");
  const std::string body = arg_text(call, "body");
  append_log_line("commands::notify invoked");
  // A suppressed notice returns null just as a shown one does, so the page cannot tell the two
  // apart.
  if (!is_unlocked(app)) {
    append_log_line("commands::notify suppressed: app is locked");
    return nullptr;
  }
  if (!load_settings().notifications) {
    append_log_line("commands::notify suppressed: notifications disabled in settings");
    return nullptr;
  }
  show_notification(app, title_for_caller(call.caller.label, title), body);
  return nullptr;
}

}  // namespace

void register_notification_commands(CommandTable& table) {
  table.add("notify", CommandMode::Sync, notify);
}

}  // namespace orlenta
