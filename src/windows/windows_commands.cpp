#include "windows/windows_commands.h"

#include "commands/caller_rules.h"
#include "commands/dispatcher.h"
#include "core/account_label.h"
#include "core/app.h"
#include "lock/lock_guard.h"
#include "windows/settings_window.h"

namespace orlenta {
namespace {

Json open_settings(App& app, const Call& call) {
  refuse_account_windows(call);
  ensure_unlocked(app);
  show_settings_window(app, false);
  return nullptr;
}

}  // namespace

void register_windows_commands(CommandTable& table) {
  table.add("open_settings", CommandMode::Sync, open_settings);
}

}  // namespace orlenta
