#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlenta::platform {

struct TrayError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class TrayIconImage { Normal, Unread };

struct TrayMenuItem {
  std::string id;    // empty for a separator
  std::string text;
  bool separator = false;
};

// One tray icon with a menu. All calls on the main thread.
class Tray {
 public:
  virtual ~Tray() = default;
  using MenuHandler = std::function<void(const std::string& item_id)>;
  using ClickHandler = std::function<void()>;  // left button released on the icon

  // Throws TrayError when the icon or its empty menu cannot be built.
  virtual void create(const std::string& id, TrayIconImage image, const std::string& tooltip,
                      MenuHandler on_menu, ClickHandler on_click) = 0;
  virtual bool exists(const std::string& id) const = 0;
  // Replaces the whole menu.
  virtual void set_menu(const std::string& id, const std::vector<TrayMenuItem>& items) = 0;
  // None removes the title.
  virtual void set_title(const std::string& id, const std::optional<std::string>& title) = 0;
  virtual void set_tooltip(const std::string& id, const std::string& tooltip) = 0;
  virtual void set_icon(const std::string& id, TrayIconImage image) = 0;
};

}  // namespace orlenta::platform
