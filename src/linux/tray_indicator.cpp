#include "linux/tray_indicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <utility>

namespace orlenta::linux_platform {
namespace {

// Key of the std::function stored on the indicator; new_tray_indicator writes it and
// on_icon_activate reads it, so both must use this same key.
constexpr const char* kActivateKey = "orlenta-tray-activate";

// GtkStatusIcon is deprecated in GTK 3, yet it is what XEmbed trays embed.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void show_state(AppIndicator* indicator, GtkStatusIcon* icon) {
  const char* name = app_indicator_get_icon(indicator);
  const char* folder = app_indicator_get_icon_theme_path(indicator);
  if (name && folder) {
    // The file is <theme path>/<icon name>.png, so icon "idle" in folder /opt/x/icons gives
    // /opt/x/icons/idle.png; if either is missing, the previous image stays.
    const std::filesystem::path file = std::filesystem::path(folder) / (std::string(name) + ".png");
    gtk_status_icon_set_from_file(icon, file.c_str());
  }
  const char* tooltip = app_indicator_get_icon_desc(indicator);
  gtk_status_icon_set_tooltip_text(icon, tooltip ? tooltip : "");
  const char* title = app_indicator_get_title(indicator);
  if (title) gtk_status_icon_set_title(icon, title);
  // Only ever shown after creation: hiding the icon before the tray embeds it and showing
  // it again is what trips GTK's assertion.
  const bool wanted = app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE;
  // Visibility is set only when it differs, so an icon already in the wanted state is never
  // toggled.
  if (wanted != static_cast<bool>(gtk_status_icon_get_visible(icon))) gtk_status_icon_set_visible(icon, wanted);
}

void on_icon_activate(GtkStatusIcon*, AppIndicator* indicator) {
  auto* handler = static_cast<std::function<void()>*>(g_object_get_data(G_OBJECT(indicator), kActivateKey));
  if (handler && *handler) {
    // The handler is copied before it runs, so it stays alive even if the call replaces the stored
    // one.
    const std::function<void()> run = *handler;  // may replace the indicator's state
    run();
  }
}

void on_icon_popup_menu(GtkStatusIcon*, guint, guint, AppIndicator* indicator) {
  GtkMenu* menu = app_indicator_get_menu(indicator);
  if (menu) gtk_menu_popup_at_pointer(menu, nullptr);
}

GtkStatusIcon* make_stand_in(AppIndicator* indicator) {
  GtkStatusIcon* icon = gtk_status_icon_new();
  show_state(indicator, icon);
  g_signal_connect(icon, "activate", G_CALLBACK(on_icon_activate), indicator);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(on_icon_popup_menu), indicator);
  // The unary plus turns each capture-less lambda into a plain function pointer for G_CALLBACK;
  // each gets the icon as user data, which drop_stand_in uses to disconnect them.
  auto follow = +[](AppIndicator* indicator, GtkStatusIcon* icon) { show_state(indicator, icon); };
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_ICON, G_CALLBACK(follow), icon);
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_ICON_THEME_PATH,
                   G_CALLBACK(+[](AppIndicator* indicator, const char*, GtkStatusIcon* icon) {
                     show_state(indicator, icon);
                   }),
                   icon);
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS,
                   G_CALLBACK(+[](AppIndicator* indicator, const char*, GtkStatusIcon* icon) {
                     show_state(indicator, icon);
                   }),
                   icon);
  return icon;
}

void drop_stand_in(AppIndicator* indicator, GtkStatusIcon* icon) {
  // Disconnecting by data both ways removes the indicator's three state handlers (data: icon) and
  // the icon's two click handlers (data: indicator) before the icon is unreferenced, so no signal
  // reaches a freed icon.
  g_signal_handlers_disconnect_by_data(indicator, icon);
  g_signal_handlers_disconnect_by_data(icon, indicator);
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

G_GNUC_END_IGNORE_DEPRECATIONS

GType tray_indicator_type() {
  // The type is registered once, on the first call, through a function-local static; its class
  // init installs the fallback and unfallback hooks.
  static const GType type = g_type_register_static_simple(
      APP_INDICATOR_TYPE, "OrlentaTrayIndicator", sizeof(AppIndicatorClass),
      [](gpointer klass, gpointer) {
        auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
        indicator_class->fallback = make_stand_in;
        indicator_class->unfallback = drop_stand_in;
      },
      sizeof(AppIndicator), nullptr, GTypeFlags(0));
  return type;
}

}  // namespace

AppIndicator* new_tray_indicator(const std::string& id, const std::string& icon_name,
                                 const std::filesystem::path& icons_dir, std::function<void()> on_activate) {
  auto* indicator = static_cast<AppIndicator*>(g_object_new(
      tray_indicator_type(), "id", id.c_str(), "category", "ApplicationStatus", "icon-name", icon_name.c_str(),
      "icon-theme-path", icons_dir.c_str(), nullptr));
  if (!indicator) return nullptr;
  // The destroy notify deletes the stored callback when the indicator is finalized or the key is
  // set again.
  g_object_set_data_full(G_OBJECT(indicator), kActivateKey, new std::function<void()>(std::move(on_activate)),
                         [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return indicator;
}

}  // namespace orlenta::linux_platform
