/*
 * Tells the pages that the update state changed. Each entry point runs its window work on the main
 * thread, inline when already there. It emits to the settings window only if that window exists,
 * and the broadcast also runs a page script in every account window. Window errors are swallowed.
 */
#include "updates/update_events.h"

#include "core/account_label.h"
#include "core/app.h"
#include "util/ignoring_errors.h"

namespace orlenta {
namespace {

// The script checks the page origin itself, so an account window showing any other origin gets no
// event.
constexpr const char* kPageEventScript =
    "if (location.origin === 'https://web.whatsapp.com') "
    "window.dispatchEvent(new Event('orlenta-update'));";

void on_main_thread(App& app, std::function<void()> work) {
  auto& main = app.platform.main_thread;
  if (main.is_main_thread()) work();
  else main.post(std::move(work));
}

void emit_now(App& app) {
  auto& windows = app.platform.windows;
  if (windows.exists("settings"))
    ignoring_errors([&] { windows.emit_to("settings", "update-changed", nullptr); });
}

}  // namespace

void emit_update_changed(App& app) {
  on_main_thread(app, [&app] { emit_now(app); });
}

void broadcast_update_changed(App& app) {
  on_main_thread(app, [&app] {
    emit_now(app);
    auto& windows = app.platform.windows;
    for (const auto& label : windows.labels())
      if (is_account_label(label)) ignoring_errors([&] { windows.eval(label, kPageEventScript); });
  });
}

}  // namespace orlenta
