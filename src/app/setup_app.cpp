/*
 * Runs the application's start-up sequence. It restarts the log, opens downloads, installs the
 * browser companion, and loads the settings, accounts and lock configuration. It then creates the
 * lock state, updates, account windows and tray and applies the settings. Last, it shows the
 * settings, archive or lock window as the arguments and lock state ask, and starts the idle-lock
 * watcher.
 */
#include "app/setup_app.h"

#include "accounts/accounts_file.h"
#include "core/app.h"
#include "app/arguments.h"
#include "downloads/open_downloads.h"
#include "links/companion_install.h"
#include "lock/app_lock_config.h"
#include "lock/idle_watcher.h"
#include "lock/lock_state.h"
#include "lock/lock_window.h"
#include "log/diagnostic_log.h"
#include "settings/apply_settings.h"
#include "settings/settings.h"
#include "tray/tray_menu.h"
#include "updates/start_updates.h"
#include "util/ignoring_errors.h"
#include "windows/account_window.h"
#include "windows/settings_window.h"
#include "windows/window_behaviour.h"

namespace orlenta {

namespace {

// Every account but "default" gets its own data store; identifiers made here are saved so
// the session survives a restart. A failed save only costs the sessions of this run.
AccountsFile load_accounts_with_store_ids() {
  AccountsFile file = load_accounts_file();
  bool changed = false;
  // Only accounts that lack a store id get a new one, so a run where every account already has one
  // saves nothing.
  for (auto& account : file.accounts) {
    if (account.id != "default" && !account.store_uuid) {
      account.store_uuid = new_store_uuid();
      changed = true;
    }
  }
  // The returned file keeps the new ids even when the save fails, so this run's windows still use
  // them.
  if (changed) ignoring_errors([&] { save_accounts_file(file); });
  return file;
}

}  // namespace

void setup_app(App& app, const std::vector<std::string>& args) {
  reset_log();
  append_log_line("=== session start ===");
  open_downloads(app);
  install_browser_companion();

  const Settings settings = load_settings();
  // Either the saved setting or the --minimized switch hides the windows at start.
  const bool start_minimized = settings.start_minimized || has_switch(args, "--minimized");

  const AccountsFile accounts = load_accounts_with_store_ids();

  const AppLockConfig lock_config = load_app_lock_config();
  // Locking at launch needs both a configured lock and lock_on_launch.
  const bool locked_at_launch = lock_config.configured() && lock_config.lock_on_launch;
  // An existing lock state is kept. A new one starts unlocked exactly when the app is not locked
  // at launch.
  if (!app.lock) app.lock = std::make_unique<LockState>(!locked_at_launch);
  start_updates(app);
  ignoring_errors([&] { sweep_install_leftovers(app); });

  const bool hidden = locked_at_launch || start_minimized;
  // A window is created for every account before the tray exists, hidden when locked or minimized.
  for (const auto& account : accounts.accounts) create_account_window(app, account, hidden);

  create_tray(app);
  rebuild_tray_menu(app);
  (void)apply_settings(app, settings);  // warnings are for the settings page, not for start-up

  // While locked, --settings and --archive are ignored, and a locked start that is also minimized
  // shows no window at all. --settings takes precedence over --archive.
  if (!locked_at_launch) {
    if (has_switch(args, "--settings")) show_settings_window(app, false);
    else if (has_switch(args, "--archive")) show_archive_window(app);
  } else if (!start_minimized) {
    show_lock_window(app);
  }

  start_idle_lock_watcher(app);
}

}  // namespace orlenta
