/*
 * Implements the page-facing commands that read, set, change and remove the app-lock password and
 * options, and that lock and unlock. Handlers read their arguments before checking the calling
 * window. The settings commands then require the application to be unlocked, load the config from
 * disk, change it and save it whole. Failures reach the page as CommandError text.
 */
#include "lock/lock_commands.h"

#include <stdexcept>

#include "commands/args.h"
#include "commands/caller_rules.h"
#include "commands/dispatcher.h"
#include "core/account_label.h"
#include "core/app.h"
#include "lock/app_lock_config.h"
#include "lock/biometric_prompt.h"
#include "lock/lock_guard.h"
#include "lock/lock_status.h"
#include "lock/locking.h"
#include "lock/password_hash.h"
#include "lock/reset.h"
#include "tray/tray_menu.h"
#include "util/ignoring_errors.h"
#include "util/utf8.h"

namespace orlenta {
namespace {

// Turns any failure to save, including an unresolvable folder, into a CommandError carrying the
// same text.
void save(const AppLockConfig& config) {
  try {
    save_app_lock_config(config);
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
}

std::string hash(const std::string& password) {
  try {
    return hash_password_phc(password);
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
}

// The match rule comes before the length rule.
void check_new_password(const std::string& fresh, const std::string& confirm) {
  if (fresh != confirm) throw CommandError("passwords do not match");
  // Length counts Unicode scalars, not bytes: four copies of "é" pass even though they take eight
  // bytes.
  if (count_scalars(fresh) < 4) throw CommandError("password must be at least 4 characters");
}

// The saved configuration, once `current` matches its password.
AppLockConfig config_verified_by(const std::string& current) {
  AppLockConfig config = load_app_lock_config();
  // When the file holds no password, this reports the lock as off, even if enabled is set, before
  // any password is compared.
  if (!config.password_phc) throw CommandError("app lock is not enabled");
  if (!verify_password_phc(current, *config.password_phc))
    throw CommandError("current password is incorrect");
  return config;
}

void refresh_tray_menu(App& app) {
  // The menu follows the lock ("Lock now"); a tray that cannot be rebuilt is no reason
  // to report the saved change as failed.
  ignoring_errors([&] { rebuild_tray_menu(app); });
}

Json get_lock_status(App& app, const Call& call) {
  refuse_account_windows(call);
  return to_json(read_lock_status(app));
}

Json set_app_lock_password(App& app, const Call& call) {
  std::string fresh = arg_text(call, "new");
  std::string confirm = arg_text(call, "confirm");
  refuse_account_windows(call);
  ensure_unlocked(app);
  AppLockConfig config = load_app_lock_config();
  // Only a missing or disabled lock may take a first password. A configured one has to go through
  // change_app_lock_password, which needs the current password.
  if (config.configured()) throw CommandError("app lock is already enabled");
  check_new_password(fresh, confirm);
  config.password_phc = hash(fresh);
  config.enabled = true;
  save(config);
  refresh_tray_menu(app);
  return nullptr;
}

Json change_app_lock_password(App& app, const Call& call) {
  std::string current = arg_text(call, "current");
  std::string fresh = arg_text(call, "new");
  std::string confirm = arg_text(call, "confirm");
  refuse_account_windows(call);
  ensure_unlocked(app);
  // Unlike set_app_lock_password, this works with enabled false as long as a password is stored.
  // It keeps enabled and the other options as they were.
  AppLockConfig config = config_verified_by(current);
  check_new_password(fresh, confirm);
  config.password_phc = hash(fresh);
  save(config);
  return nullptr;
}

Json disable_app_lock(App& app, const Call& call) {
  std::string current = arg_text(call, "current");
  refuse_account_windows(call);
  ensure_unlocked(app);
  // Only the password check matters here; the returned config is dropped because everything is
  // reset below.
  config_verified_by(current);
  save(AppLockConfig{});  // every option returns to its default, not only the password
  refresh_tray_menu(app);
  return nullptr;
}

Json set_app_lock_options(App& app, const Call& call) {
  bool on_launch = arg_bool(call, "lockOnLaunch");
  bool on_hide = arg_bool(call, "lockOnHide");
  std::uint32_t idle_secs = arg_u32(call, "idleSecs");
  refuse_account_windows(call);
  ensure_unlocked(app);
  // The options are saved even while no password is set, so they take effect once a lock is
  // configured.
  AppLockConfig config = load_app_lock_config();
  config.lock_on_launch = on_launch;
  config.lock_on_hide = on_hide;
  config.idle_secs = idle_secs;
  save(config);
  return nullptr;
}

Json set_biometric_enabled(App& app, const Call& call) {
  bool enable = arg_bool(call, "enabled");
  refuse_account_windows(call);
  ensure_unlocked(app);
  AppLockConfig config = load_app_lock_config();
  // Turning biometrics on requires a configured lock, a platform that offers biometrics and one
  // passed prompt. Turning it off requires none of these.
  if (enable) {
    if (!config.configured()) throw CommandError("set an app-lock password first");
    if (!biometric_available(app))
      throw CommandError("biometric authentication is not available on this device");
    // A timed-out prompt throws from biometric_prompt with its own text, not this one.
    if (!biometric_prompt(app, kEnableBiometricReason))
      throw CommandError("biometric test did not succeed");
  }
  config.biometric_enabled = enable;
  save(config);
  return nullptr;
}

Json lock_app(App& app, const Call& call) {
  refuse_account_windows(call);
  // No lock check: locking while locked only brings the lock window up again.
  if (!load_app_lock_config().configured()) throw CommandError("app lock is not enabled");
  lock_now(app);
  return nullptr;
}

Json unlock_password(App& app, const Call& call) {
  std::string password = arg_text(call, "password");
  require_lock_window(call);
  AppLockConfig config = load_app_lock_config();
  // A lock without a password cannot hold the application.
  if (config.password_phc && !verify_password_phc(password, *config.password_phc)) return false;
  unlock_now(app);
  return true;
}

Json unlock_biometric(App& app, const Call& call) {
  require_lock_window(call);
  // Only the stored flag is checked, not whether the platform still offers biometrics. A failed
  // prompt answers false, and a timeout throws.
  if (!load_app_lock_config().biometric_enabled)
    throw CommandError("biometric unlock is not enabled");
  if (!biometric_prompt(app, kUnlockBiometricReason)) return false;
  unlock_now(app);
  return true;
}

}  // namespace

// Every command runs synchronously. reset_app_lock is declared in lock/reset.h.
void register_lock_commands(CommandTable& table) {
  table.add("get_lock_status", CommandMode::Sync, get_lock_status);
  table.add("lock_app", CommandMode::Sync, lock_app);
  table.add("unlock_password", CommandMode::Sync, unlock_password);
  table.add("unlock_biometric", CommandMode::Sync, unlock_biometric);
  table.add("set_app_lock_password", CommandMode::Sync, set_app_lock_password);
  table.add("change_app_lock_password", CommandMode::Sync, change_app_lock_password);
  table.add("disable_app_lock", CommandMode::Sync, disable_app_lock);
  table.add("set_app_lock_options", CommandMode::Sync, set_app_lock_options);
  table.add("set_biometric_enabled", CommandMode::Sync, set_biometric_enabled);
  table.add("reset_app_lock", CommandMode::Sync, reset_app_lock);
}

}  // namespace orlenta
