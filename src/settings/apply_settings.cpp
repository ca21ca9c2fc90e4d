/*
 * Brings the running application in line with given settings in three independent steps: zoom for
 * each account from the accounts file whose window is open, launch at login, and the global
 * shortcut. Each step catches its own exceptions so one failure does not stop the rest; autostart
 * and shortcut failures become warnings, while a zoom failure is dropped.
 */
#include "settings/apply_settings.h"

#include <exception>
#include <vector>

#include "accounts/accounts_file.h"
#include "core/app.h"
#include "util/utf8.h"
#include "windows/account_window.h"

namespace orlenta {
namespace {

std::string failure_text(const std::exception& e) { return e.what(); }

}  // namespace

std::optional<std::string> apply_settings(App& app, const Settings& settings) {
  auto& platform = app.platform;

  for (const Account& account : load_accounts_file().accounts) {
    const std::string label = account_label(account.id);
    try {
      if (platform.windows.exists(label)) apply_window_zoom(app, label, settings.zoom);
    } catch (const std::exception&) {
      // A window that cannot take the zoom keeps its old one.
    }
  }

  std::vector<std::string> warnings;
  std::optional<std::string> autostart_error;
  try {
    autostart_error = settings.autostart ? platform.autostart.enable() : platform.autostart.disable();
  } catch (const std::exception& e) {
    autostart_error = failure_text(e);
  }
  if (autostart_error) warnings.push_back("autostart could not be updated: " + *autostart_error);

  // Unregistering first means turning the shortcut off, or changing it, leaves no earlier grab
  // active.
  try {
    platform.shortcut.unregister_all();
  } catch (const std::exception&) {
    // Nothing to undo: the new registration below is what matters.
  }
  if (settings.hotkey_enabled && !is_blank(settings.hotkey)) {
    std::optional<std::string> shortcut_error;
    try {
      shortcut_error = platform.shortcut.register_accelerator(settings.hotkey);
    } catch (const std::exception& e) {
      shortcut_error = failure_text(e);
    }
    if (shortcut_error)
      warnings.push_back("shortcut not registered (it may be in use): " + *shortcut_error);
  }

  // Two failures give "autostart could not be updated: X; shortcut not registered (it may be in
  // use): Y".
  if (warnings.empty()) return std::nullopt;
  std::string joined = warnings.front();
  for (std::size_t i = 1; i < warnings.size(); ++i) joined += "; " + warnings[i];
  return joined;
}

}  // namespace orlenta
