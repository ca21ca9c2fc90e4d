#pragma once
#include <cstdint>

namespace orlenta {
struct App;

// Builds the tray icon "main-tray" with its handlers; throws on failure.
void create_tray(App& app);
// Builds the full menu and installs it.
void rebuild_tray_menu(App& app);
// Shows the total unread count in the title, tooltip and icon.
void update_tray_badge(App& app, std::uint32_t total);

}  // namespace orlenta
