#include "lock/locking.h"

#include <algorithm>
#include <optional>

#include "core/account_label.h"
#include "core/app.h"
#include "downloads/held_download_notice.h"
#include "links/link_routing.h"
#include "lock/lock_state.h"
#include "lock/lock_window.h"
#include "platform/windows.h"
#include "util/ignoring_errors.h"
#include "windows/window_behaviour.h"

namespace orlenta {
namespace {

// Every window that shows data: the account windows, settings, and the archive, whose
// page shows decrypted messages.
bool hides_while_locked(const std::string& label) {
  return is_account_label(label) || label == "settings" || label == "archive";
}

// Visible or minimized; a window that cannot say counts as visible, so it is hidden too.
bool may_be_seen(const platform::Windows& windows, const std::string& label) {
  try {
    return windows.is_visible(label) || windows.is_minimized(label);
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

void lock_now(App& app) {
  if (!app.lock) return;
  if (!app.lock->engage()) {
    show_lock_window(app);
    return;
  }
  auto& windows = app.platform.windows;
  std::vector<std::string> hidden;
  std::optional<std::string> focused;
  for (const auto& label : windows.labels()) {
    if (!hides_while_locked(label) || !may_be_seen(windows, label)) continue;
    hidden.push_back(label);
    ignoring_errors([&] { if (windows.has_focus(label)) focused = label; });
  }
  // Remembered bottom first, the focused window last, so that bringing them back one by one
  // stacks them as they were with the focused one on top.
  ignoring_errors([&] { hidden = windows.stacking_order(hidden); });
  if (focused) std::ranges::stable_partition(hidden, [&](const std::string& label) { return label != *focused; });
  for (const auto& label : hidden) ignoring_errors([&] { windows.hide(label); });
  app.lock->remember_hidden(std::move(hidden));
  show_lock_window(app);
}

void unlock_now(App& app) {
  if (!app.lock) return;
  std::vector<std::string> hidden = app.lock->unlock();
  auto& windows = app.platform.windows;
  if (windows.exists("lock")) ignoring_errors([&] { windows.destroy("lock"); });
  if (hidden.empty()) {
    show_primary_window(app);
  } else {
    for (const auto& label : hidden) bring_window_to_front(app, label);
  }
  // Links that arrived while locked are announced again, now that the windows are back.
  flush_pending_links(app);
  // Downloads that ended while locked are told now, in one notice.
  show_held_download_notice(app);
}

}  // namespace orlenta
