#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace orlenta {
struct App;

// A second launch's arguments (program path first): "--settings", then "--archive", then
// "--toggle", then "--minimized" decide, wherever they stand; anything else shows the
// primary window. The working folder is not used.
void on_second_instance(App& app, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd);
// The global shortcut: a press toggles the active account window; a release does nothing.
void global_shortcut_handler(App& app, bool pressed);

}  // namespace orlenta
