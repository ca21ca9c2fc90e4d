#include "updates/update_notification.h"

#include "app/app.h"

namespace orlenta {

void request_update_notification(App& app, const std::string& version) {
  // The notification server is reached from the main thread, like every other notice.
  app.platform.main_thread.post([&app, version] {
    auto& notifier = app.platform.notifier;
    if (!notifier.authorized()) return;  // never asks for permission
    (void)notifier.show("Cadrelle", "Version " + version + " is available.");
  });
}

}  // namespace orlenta
