#pragma once
#include <string>

namespace orlenta {

struct App;

// Posts "Version {} is available." when the notification server answers; returns at once
// and reports nothing.
void request_update_notification(App& app, const std::string& version);

}  // namespace orlenta
