#include "updates/update_notification.h"

#include "core/app.h"

namespace orlenta {

void request_update_notification(App& app, const std::string& version) {
  platform::Notifier& notifier = app.platform.notifier;
  // Never asks for permission: a server that answers is the authorization.
  notifier.when_authorized([&notifier, version] {
    notifier.show("Cadrelle", "Version " + version + " is available.", nullptr);
  });
}

}  // namespace orlenta
