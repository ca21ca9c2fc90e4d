#include "accounts/account_commands.h"

#include <algorithm>
#include <limits>

#include "accounts/account_view.h"
#include "accounts/accounts_file.h"
#include "accounts/unread_counts.h"
#include "accounts/unread_title.h"
#include "accounts/webdata_dir.h"
#include "core/app.h"
#include "core/texts.h"
#include "commands/args.h"
#include "commands/caller_rules.h"
#include "commands/dispatcher.h"
#include "lock/lock_guard.h"
#include "log/diagnostic_log.h"
#include "log/removal_log.h"
#include "tray/tray_menu.h"
#include "util/ignoring_errors.h"
#include "util/paths.h"
#include "util/remove_path.h"
#include "util/utf8.h"
#include "windows/account_window.h"
#include "windows/active_label.h"
#include "windows/window_behaviour.h"

namespace orlenta {
namespace {

constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

std::string trimmed_name(const std::string& raw) {
  std::string name(trim_unicode_white_space(raw));
  if (name.empty()) throw CommandError("account name cannot be empty");
  return name;
}

std::vector<Account>::iterator find_account(AccountsFile& file, const std::string& id) {
  auto it = std::find_if(file.accounts.begin(), file.accounts.end(),
                         [&](const Account& a) { return a.id == id; });
  if (it == file.accounts.end()) throw CommandError("unknown account: " + id);
  return it;
}

void save_or_answer(const AccountsFile& file) {
  try {
    save_accounts_file(file);
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
}

void create_window_or_answer(App& app, const Account& account) {
  try {
    create_account_window(app, account, false);
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
}

bool has_account(const AccountsFile& file, const std::string& id) {
  return std::any_of(file.accounts.begin(), file.accounts.end(),
                     [&](const Account& a) { return a.id == id; });
}

// The first sequence number from next_seq on whose id is free; the counter must still be
// able to move past it.
std::uint32_t take_sequence_number(const AccountsFile& file) {
  std::uint32_t seq = file.next_seq;
  while (true) {
    if (seq == kMax32) throw CommandError("account limit reached");
    if (!has_account(file, "acct-" + std::to_string(seq))) return seq;
    ++seq;
  }
}

std::uint32_t next_order(const AccountsFile& file) {
  if (file.accounts.empty()) return 0;
  const auto largest = std::max_element(
      file.accounts.begin(), file.accounts.end(),
      [](const Account& a, const Account& b) { return a.order < b.order; })->order;
  if (largest == kMax32) throw CommandError("account limit reached");
  return largest + 1;
}

std::uint32_t unread_of(const std::map<std::string, std::uint32_t>& counts, const std::string& id) {
  auto it = counts.find(id);
  return it == counts.end() ? 0 : it->second;
}

// Removing an account takes its web session with it, unless another account (from a hand-
// edited file) names the same store. The engine may still write into the store while it
// closes the account's page, so the folder goes once the engine has let go of it.
void delete_website_data(App& app, const Account& removed, const AccountsFile& remaining) {
  if (!removed.store_uuid || removed.id == "default") return;
  for (const auto& a : remaining.accounts)
    if (a.store_uuid == removed.store_uuid) return;
  const auto data = app_data_dir();
  const auto dir = account_webdata_dir(*removed.store_uuid);
  // Nothing is deleted through a link: it could point anywhere.
  if (!data || !dir || passes_through_link(*data, *dir)) return;
  app.platform.windows.release_data_store(store_uuid_text(*removed.store_uuid), [&app, data = *data, dir = *dir] {
    // A session holds thousands of files: removing them is no work for the main thread.
    auto remove = [data, dir] {
      if (passes_through_link(data, dir)) return;  // linked meanwhile
      log_removal_left("accounts: a removed account's web data", remove_path_no_follow(dir));
      append_log_line("accounts: the web data of a removed account is gone");
    };
    if (!app.blocking.submit(remove)) remove();
  });
}

Json list_accounts(App& app, const Call& call) {
  refuse_account_windows(call);
  ensure_unlocked(app);
  const AccountsFile file = load_accounts_file();
  const auto counts = app.unread_counts ? app.unread_counts->snapshot()
                                        : std::map<std::string, std::uint32_t>{};
  std::vector<AccountView> views;
  for (const auto& a : file.accounts)
    views.push_back({a.id, a.name, a.order, unread_of(counts, a.id),
                     app.platform.windows.exists(account_label(a.id))});
  std::stable_sort(views.begin(), views.end(),
                   [](const AccountView& x, const AccountView& y) { return x.order < y.order; });
  Json out = Json::array();
  for (const auto& v : views) out.push_back(to_json(v));
  return out;
}

Json add_account(App& app, const Call& call) {
  const std::string raw_name = arg_text(call, "name");
  refuse_account_windows(call);
  ensure_unlocked(app);
  if (!app.platform.workspace.has_per_account_data_stores())
    throw CommandError(texts::kMultipleAccountsNeedStores);
  const std::string name = trimmed_name(raw_name);

  AccountsFile file = load_accounts_file();
  const std::uint32_t seq = take_sequence_number(file);
  const std::uint32_t order = next_order(file);
  Account account{"acct-" + std::to_string(seq), name, order, new_store_uuid()};
  file.accounts.push_back(account);
  file.next_seq = seq + 1;
  save_or_answer(file);

  // A window that cannot be made leaves the account saved; it opens on a later try.
  create_window_or_answer(app, account);
  rebuild_tray_menu(app);
  return to_json(AccountView{account.id, account.name, account.order, 0, true});
}

// The badge shows the total and the menu each account's count; both follow every change.
void show_unread_in_tray(App& app) {
  update_tray_badge(app, app.unread_counts ? app.unread_counts->total() : 0);
  rebuild_tray_menu(app);
}

Json rename_account(App& app, const Call& call) {
  const std::string id = arg_text(call, "id");
  const std::string raw_name = arg_text(call, "name");
  refuse_account_windows(call);
  ensure_unlocked(app);
  const std::string name = trimmed_name(raw_name);
  AccountsFile file = load_accounts_file();
  find_account(file, id)->name = name;
  save_or_answer(file);
  rebuild_tray_menu(app);
  return nullptr;
}

Json remove_account(App& app, const Call& call) {
  const std::string id = arg_text(call, "id");
  refuse_account_windows(call);
  ensure_unlocked(app);
  AccountsFile file = load_accounts_file();
  if (file.accounts.size() <= 1) throw CommandError("cannot remove the last account");
  const auto it = find_account(file, id);
  const Account removed = *it;
  file.accounts.erase(it);
  save_or_answer(file);

  auto& windows = app.platform.windows;
  const std::string label = account_label(id);
  if (windows.exists(label)) ignoring_errors([&] { windows.destroy(label); });
  delete_website_data(app, removed, file);

  if (app.unread_counts) app.unread_counts->erase(id);
  show_unread_in_tray(app);
  return nullptr;
}

Json open_account(App& app, const Call& call) {
  const std::string id = arg_text(call, "id");
  refuse_account_windows(call);
  ensure_unlocked(app);
  AccountsFile file = load_accounts_file();
  const Account account = *find_account(file, id);
  const std::string label = account_label(id);
  if (!app.platform.windows.exists(label)) create_window_or_answer(app, account);
  bring_window_to_front(app, label);
  if (app.active_label) app.active_label->set(label);
  return nullptr;
}

Json open_archive(App& app, const Call& call) {
  refuse_account_windows(call);
  ensure_unlocked(app);
  show_archive_window(app);
  return nullptr;
}

// Counts keep arriving while locked: this one does not consult the lock.
Json set_unread(App& app, const Call& call) {
  const std::string title = arg_text(call, "title");
  const std::uint32_t count = unread_count_from_title(title);
  const std::string& label = call.caller.label;
  if (!is_account_label(label)) return nullptr;
  if (app.unread_counts) app.unread_counts->set(account_id_of_label(label), count);
  show_unread_in_tray(app);
  return nullptr;
}

}  // namespace

void register_account_commands(CommandTable& table) {
  table.add("list_accounts", CommandMode::Sync, list_accounts);
  table.add("add_account", CommandMode::Sync, add_account);
  table.add("rename_account", CommandMode::Sync, rename_account);
  table.add("remove_account", CommandMode::Sync, remove_account);
  table.add("open_account", CommandMode::Sync, open_account);
  table.add("open_archive", CommandMode::Sync, open_archive);
  table.add("set_unread", CommandMode::Sync, set_unread);
}

}  // namespace orlenta
