/*
 * Creates the tray icon and keeps its menu and unread badge current from the accounts file, the
 * app-lock configuration and the unread counts. Menu clicks arrive as item ids at on_menu_item,
 * which routes account items by their prefix and the fixed ids to window and lock actions.
 * Platform errors while updating the menu or badge are ignored.
 */
#include "tray/tray_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "accounts/accounts_file.h"
#include "accounts/unread_counts.h"
#include "core/app.h"
#include "lock/app_lock_config.h"
#include "lock/lock_guard.h"
#include "lock/lock_window.h"
#include "lock/locking.h"
#include "util/ignoring_errors.h"
#include "windows/account_window.h"
#include "windows/active_label.h"
#include "windows/settings_window.h"
#include "windows/window_behaviour.h"

namespace orlenta {
namespace {

constexpr const char* kTrayId = "main-tray";
constexpr const char* kTooltip = "WhatsApp";
constexpr const char* kAccountItemPrefix = "acct:";

void on_menu_item(App& app, const std::string& id) {
  if (!is_unlocked(app)) {
    // While locked only "Quit" does what it says; everything else asks for the password.
    if (id == "quit") app.platform.application.quit(0);
    else show_lock_window(app);
    return;
  }
  // The 5 in substr is the length of the prefix: for acct:42 the label comes from 42.
  if (id.size() > 4 && id.rfind(kAccountItemPrefix, 0) == 0) {
    bring_window_to_front(app, account_label(id.substr(5)));
  } else if (id == "lock") {
    lock_now(app);
  } else if (id == "quit") {
    app.platform.application.quit(0);
  } else if (id == "reload") {
    // Reload does nothing when no account window is active.
    if (app.active_label) reload_account_window(app, app.active_label->get());
  } else if (id == "archive") {
    show_archive_window(app);
  } else if (id == "accounts" || id == "settings") {
    show_settings_window(app, false);
  }
}

std::string account_item_text(const Account& account,
                              const std::map<std::string, std::uint32_t>& counts) {
  auto it = counts.find(account.id);
  // Example: Work with 3 unread becomes Work (3); an absent or zero count shows the bare name.
  if (it == counts.end() || it->second == 0) return account.name;
  return account.name + " (" + std::to_string(it->second) + ")";
}

}  // namespace

void create_tray(App& app) {
  app.platform.tray.create(
      kTrayId, platform::TrayIconImage::Normal, kTooltip,
      [&app](const std::string& id) { on_menu_item(app, id); },
      [&app] { show_primary_window(app); });
}

void rebuild_tray_menu(App& app) {
  auto& tray = app.platform.tray;
  // Rebuilding before create_tray, or after the icon is gone, does nothing.
  if (!tray.exists(kTrayId)) return;
  const bool offer_lock = load_app_lock_config().configured();
  std::vector<Account> accounts = load_accounts_file().accounts;
  const auto counts = app.unread_counts ? app.unread_counts->snapshot()
                                        : std::map<std::string, std::uint32_t>{};
  // The sort is stable, so accounts with equal order keep their order from the file.
  std::stable_sort(accounts.begin(), accounts.end(),
                   [](const Account& a, const Account& b) { return a.order < b.order; });

  std::vector<platform::TrayMenuItem> items;
  for (const auto& a : accounts) items.push_back({kAccountItemPrefix + a.id, account_item_text(a, counts)});
  // A separator between the account items and the fixed entries.
  items.push_back({"", "", true});
  items.push_back({"accounts", "Accounts…"});
  items.push_back({"settings", "Settings"});
  items.push_back({"archive", "Message archive"});
  items.push_back({"reload", "Reload"});
  // Lock now is offered only when a lock is configured.
  if (offer_lock) items.push_back({"lock", "Lock now"});
  items.push_back({"quit", "Quit"});
  ignoring_errors([&] { tray.set_menu(kTrayId, items); });
}

void update_tray_badge(App& app, std::uint32_t total) {
  auto& tray = app.platform.tray;
  if (!tray.exists(kTrayId)) return;
  // Example: 5 gives the title 5, a tooltip starting with "5 unread" and the unread icon; 0 clears
  // the title and restores the default tooltip and icon.
  if (total > 0) {
    const std::string count = std::to_string(total);
    ignoring_errors([&] { tray.set_title(kTrayId, count); });
    ignoring_errors([&] { tray.set_tooltip(kTrayId, count + " unread — WhatsApp"); });
    ignoring_errors([&] { tray.set_icon(kTrayId, platform::TrayIconImage::Unread); });
  } else {
    ignoring_errors([&] { tray.set_title(kTrayId, std::nullopt); });
    ignoring_errors([&] { tray.set_tooltip(kTrayId, kTooltip); });
    ignoring_errors([&] { tray.set_icon(kTrayId, platform::TrayIconImage::Normal); });
  }
}

}  // namespace orlenta
