#include "windows/settings_window.h"

#include "core/app.h"
#include "util/ignoring_errors.h"

namespace orlenta {

void show_settings_window(App& app, bool at_updates) {
  auto& windows = app.platform.windows;
  try {
    if (windows.exists("settings")) {
      ignoring_errors([&] { windows.show("settings"); });
      ignoring_errors([&] { windows.focus("settings"); });
      // An open page is scrolled, not reloaded.
      if (at_updates) windows.eval("settings", "document.getElementById('updates')?.scrollIntoView()");
      return;
    }
    platform::WindowSpec spec;
    spec.label = "settings";
    spec.url = at_updates ? "app://localhost/index.html#updates" : "app://localhost/index.html";
    spec.title = "Orlenta Archive — Settings";
    spec.width = 440;
    spec.height = 680;
    spec.resizable = false;
    windows.create(spec);
  } catch (const std::exception&) {
    // Showing the settings window never fails for its callers.
  }
}

}  // namespace orlenta
