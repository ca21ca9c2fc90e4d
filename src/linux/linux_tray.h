#pragma once
#include <filesystem>
#include <map>
#include <memory>

#include "platform/tray.h"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace orlenta::linux_platform {

// Tray icons as StatusNotifierItems through libayatana-appindicator.
//
// - The icons are tray-normal.png and tray-unread.png from `icons_dir`, served through the
//   item's icon theme path.
// - The title is shown twice: as the item's label next to the icon (XAyatanaLabel) and as
//   its Title; with no title the label is empty and the Title is the product name.
// - The tooltip is the icon's accessible description and, for hosts that ask, the item's
//   ToolTip property (answered by us: the library exports none).
// - A left click on the icon makes the host call the item's Activate method; the library
//   does not implement it, so we answer it and run the click handler. Hosts that do not
//   call Activate open the menu on a left click instead. The menu opens on a right click.
// - With no StatusNotifierWatcher on the session bus the icon shows in an XEmbed tray where
//   there is one (see tray_indicator.h), and nowhere otherwise; nothing fails.
// All calls on the main thread; GTK must be initialised.
class LinuxTray final : public platform::Tray {
 public:
  explicit LinuxTray(std::filesystem::path icons_dir);
  ~LinuxTray() override;
  LinuxTray(const LinuxTray&) = delete;
  LinuxTray& operator=(const LinuxTray&) = delete;

  void create(const std::string& id, platform::TrayIconImage image, const std::string& tooltip,
              MenuHandler on_menu, ClickHandler on_click) override;
  bool exists(const std::string& id) const override;
  void set_menu(const std::string& id, const std::vector<platform::TrayMenuItem>& items) override;
  void set_title(const std::string& id, const std::optional<std::string>& title) override;
  void set_tooltip(const std::string& id, const std::string& tooltip) override;
  void set_icon(const std::string& id, platform::TrayIconImage image) override;

  struct Icon;
  struct Bus;

 private:
  Icon* find(const std::string& id) const;

  std::filesystem::path icons_dir_;
  std::map<std::string, std::unique_ptr<Icon>> icons_;
  std::shared_ptr<Bus> bus_;
};

}  // namespace orlenta::linux_platform
