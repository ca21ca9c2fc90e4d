#include "notifications/notifications.h"

#include <exception>
#include <optional>

#include "app/app.h"
#include "log/diagnostic_log.h"

namespace orlenta {

void show_notification(App& app, const std::string& title, const std::string& body) {
  std::optional<std::string> failure;
  try {
    failure = app.platform.notifier.show(title, body);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  const std::string answer = failure ? "Err(" + *failure + ")" : "Ok(())";
  append_log_line("notify::show dispatched (plugin returned " + answer + ")");
}

}  // namespace orlenta
