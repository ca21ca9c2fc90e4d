#pragma once
#include <string>
#include <vector>

namespace orlenta {
struct App;

// The start-up hook: runs once on the main thread when the event loop is ready.
// Throws std::runtime_error when the application cannot start.
void setup_app(App& app, const std::vector<std::string>& args);

}  // namespace orlenta
