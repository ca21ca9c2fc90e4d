#pragma once
#include <string>

namespace orlenta {
struct App;

// Posts a desktop notification and returns at once; logs "notify::show dispatched (plugin
// returned …)" when the server answers or the notice is dropped. Callable from any thread.
void show_notification(App& app, const std::string& title, const std::string& body);

}  // namespace orlenta
