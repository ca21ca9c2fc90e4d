#pragma once
#include <optional>
#include <string>

#include "settings/settings.h"

namespace orlenta {
struct App;

// Brings the running application in line with the settings: zoom of open account windows,
// launch at login, the global shortcut. Answers the warnings joined with "; ", or none.
std::optional<std::string> apply_settings(App& app, const Settings& settings);

}  // namespace orlenta
