/*
 * Posts desktop notifications through the platform notifier and logs the outcome. The outcome may
 * arrive through the callback or as an exception thrown by show itself.
 */
#include "notifications/notifications.h"

#include <exception>
#include <optional>

#include "core/app.h"
#include "log/diagnostic_log.h"

namespace orlenta {
namespace {

void log_answer(const std::optional<std::string>& failure) {
  // An empty optional means success.
  const std::string answer = failure ? "Err(" + *failure + ")" : "Ok(())";
  append_log_line("notify::show dispatched (plugin returned " + answer + ")");
}

}  // namespace

void show_notification(App& app, const std::string& title, const std::string& body) {
  try {
    app.platform.notifier.show(title, body, log_answer);
  } catch (const std::exception& e) {
    log_answer(e.what());
  }
}

}  // namespace orlenta
