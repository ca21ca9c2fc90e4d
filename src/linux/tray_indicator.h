#pragma once
#include <filesystem>
#include <functional>
#include <string>

typedef struct _AppIndicator AppIndicator;

namespace orlenta::linux_platform {

// A StatusNotifierItem through libayatana-appindicator, whose stand-in where no
// StatusNotifierWatcher runs (panels with only an XEmbed tray) is a status icon of our own:
// the library's own stand-in makes GTK complain on every start ("gdk_window_thaw_toplevel_updates"
// assertion) and opens the menu on a left click instead of activating.
// The stand-in shows the indicator's icon from `icons_dir`, its icon description as tooltip
// and its title; a left click runs `on_activate`, a right click opens the indicator's menu.
// Main thread only; answers a new reference, or nullptr.
AppIndicator* new_tray_indicator(const std::string& id, const std::string& icon_name,
                                 const std::filesystem::path& icons_dir, std::function<void()> on_activate);

}  // namespace orlenta::linux_platform
