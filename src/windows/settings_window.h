#pragma once
namespace orlenta {
struct App;

// Shows and focuses the settings window, building it when needed; at_updates scrolls
// to (or opens at) the update section.
void show_settings_window(App& app, bool at_updates);

}  // namespace orlenta
