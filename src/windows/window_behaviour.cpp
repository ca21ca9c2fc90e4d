#include "windows/window_behaviour.h"

#include "core/account_label.h"
#include "core/app.h"
#include "lock/app_lock_config.h"
#include "lock/lock_guard.h"
#include "lock/lock_window.h"
#include "lock/locking.h"
#include "settings/settings.h"
#include "updates/update_events.h"
#include "updates/update_triggers.h"
#include "util/ignoring_errors.h"
#include "windows/active_label.h"

namespace orlenta {

bool handle_account_close_request(App& app, const std::string& label) {
  if (!load_settings().close_to_tray) return true;
  const AppLockConfig lock = load_app_lock_config();
  auto& windows = app.platform.windows;
  if (lock.configured() && lock.lock_on_hide) {
    lock_now(app);
  } else if (windows.exists(label)) {
    ignoring_errors([&] { windows.hide(label); });
  }
  return false;
}

void handle_account_window_event(App& app, const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::Focused) return;
  if (app.active_label) app.active_label->set(event.label);
  if (app.updates) {
    broadcast_update_changed(app);
    trigger_update_check(app);
  }
}

void bring_window_to_front(App& app, const std::string& label) {
  auto& windows = app.platform.windows;
  if (!windows.exists(label)) return;
  ignoring_errors([&] { windows.show(label); });
  ignoring_errors([&] { windows.unminimize(label); });
  ignoring_errors([&] { windows.focus(label); });
}

std::optional<std::string> primary_account_window(App& app) {
  auto& windows = app.platform.windows;
  if (app.active_label) {
    std::string active = app.active_label->get();
    if (windows.exists(active)) return active;
  }
  for (const auto& label : windows.labels())
    if (is_account_label(label)) return label;
  return std::nullopt;
}

void show_primary_window(App& app) {
  if (!is_unlocked(app)) {
    show_lock_window(app);
    return;
  }
  auto& windows = app.platform.windows;
  if (auto label = primary_account_window(app)) {
    bring_window_to_front(app, *label);
    return;
  }
  if (windows.exists("settings")) {
    ignoring_errors([&] { windows.show("settings"); });
    ignoring_errors([&] { windows.focus("settings"); });
  }
}

void toggle_active_window(App& app) {
  auto& windows = app.platform.windows;
  const std::string active = app.active_label ? app.active_label->get() : std::string();
  if (!app.active_label || !windows.exists(active)) {
    show_primary_window(app);
    return;
  }
  bool visible = false;
  try {
    visible = windows.is_visible(active);
  } catch (const std::exception&) {
    visible = false;
  }
  // Hiding through the toggle never locks, whatever lock on hide says.
  if (visible) ignoring_errors([&] { windows.hide(active); });
  else show_primary_window(app);
}

void show_archive_window(App& app) {
  auto& windows = app.platform.windows;
  if (windows.exists("archive")) {
    // Shown and focused, but a minimized archive window stays minimized.
    ignoring_errors([&] { windows.show("archive"); });
    ignoring_errors([&] { windows.focus("archive"); });
    return;
  }
  platform::WindowSpec spec;
  spec.label = "archive";
  spec.url = "app://localhost/archive.html";
  spec.title = "Orlenta Archive — Local message archive";
  spec.width = 780;
  spec.height = 720;
  spec.min_width = 560;
  spec.min_height = 480;
  ignoring_errors([&] { windows.create(spec); });
}

}  // namespace orlenta
