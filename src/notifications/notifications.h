#pragma once
#include <string>

namespace orlenta {
struct App;

// Posts a desktop notification and logs "notify::show dispatched (plugin returned …)".
void show_notification(App& app, const std::string& title, const std::string& body);

}  // namespace orlenta
