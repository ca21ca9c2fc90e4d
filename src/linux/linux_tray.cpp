/*
 * Shows tray icons through libayatana-appindicator and patches their D-Bus traffic for tooltips
 * and clicks. Each Icon owns its indicator and GTK menu and is found by id in icons_ on the main
 * thread. A shared Bus installs a GDBus filter on the session connection that runs on the bus
 * worker thread: it answers an Activate call by queueing the icon's click handler on the default
 * main context, answers Get of ToolTip, and rewrites GetAll replies to carry the tooltip.
 * Bus::items maps each exported object path to its id and tooltip under the mutex, written by
 * create and set_tooltip. Menus are relabelled in place while their entries keep the same ids, and
 * rebuilt otherwise.
 */
#include "linux/linux_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "linux/tray_indicator.h"

namespace orlenta::linux_platform {
namespace fs = std::filesystem;
using platform::TrayError;
using platform::TrayIconImage;

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kProductName = "Orlenta Archive";

const char* icon_name(TrayIconImage image) {
  // Any image other than Unread uses the normal icon.
  return image == TrayIconImage::Unread ? "tray-unread" : "tray-normal";
}

// The object path the library exports an item under: its id with every character other
// than a letter or digit replaced by "_".
std::string item_path(const std::string& id) {
  std::string clean = id;
  // g_ascii_isalnum is false for every byte above 127, so non-ASCII bytes become "_" too; e.g.
  // "main.tray" gives "/org/ayatana/NotificationItem/main_tray".
  for (char& c : clean)
    if (!g_ascii_isalnum(c)) c = '_';
  return "/org/ayatana/NotificationItem/" + clean;
}

// A GTK label text shown literally: dbusmenu treats "_" as a mnemonic mark.
std::string literal_mnemonic(const std::string& text) {
  // Each "_" is doubled, so "a_b" becomes "a__b" and shows a single underscore.
  std::string out;
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// An entry without an id counts as a separator whatever its flag says.
bool is_separator(const platform::TrayMenuItem& item) { return item.separator || item.id.empty(); }

// The same entries in the same order, whatever their texts.
bool same_entries(const std::vector<platform::TrayMenuItem>& a, const std::vector<platform::TrayMenuItem>& b) {
  // Lists of different lengths never compare equal; texts are ignored.
  return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
    return is_separator(x) == is_separator(y) && x.id == y.id;
  });
}

GVariant* tooltip_variant(const std::string& text) {
  // The tooltip tuple is icon name, icon pixmaps, title and description: here no name, an empty
  // pixmap array and the text as title.
  return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                       text.c_str(), "");
}

// Destroys the menu and drops the reference taken by g_object_ref_sink, on the next idle of the
// default main context.
void release_menu_later(GtkWidget* menu) {
  // The menu may be inside its own item's activation; let that finish first.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* widget = static_cast<GtkWidget*>(data);
        gtk_widget_destroy(widget);
        g_object_unref(widget);
        return G_SOURCE_REMOVE;
      },
      menu);
}

}  // namespace

struct LinuxTray::Icon {
  std::string id;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;  // our reference
  std::vector<platform::TrayMenuItem> menu_items;
  std::vector<GtkWidget*> menu_widgets;  // one per entry of menu_items, owned by the menu
  MenuHandler on_menu;
  ClickHandler on_click;
  // Kept so set_tooltip can reapply the icon name together with a new tooltip.
  TrayIconImage image = TrayIconImage::Normal;
  // Kept so set_icon can reapply the tooltip as the icon's description.
  std::string tooltip;
};

struct ClickJob;

// What the D-Bus filter needs: it runs on the bus's worker thread.
struct LinuxTray::Bus : std::enable_shared_from_this<LinuxTray::Bus> {
  // Guards items and pending_get_all, which the main thread and the bus worker thread both touch;
  // connection and filter_id are set only in the constructor.
  std::mutex mutex;
  GDBusConnection* connection = nullptr;
  guint filter_id = 0;
  std::map<std::string, std::pair<std::string, std::string>> items;  // path → (id, tooltip)
  // An entry is added when a GetAll for one of our items comes in and removed when the matching
  // method return goes out.
  std::map<std::pair<std::string, guint32>, std::string> pending_get_all;  // (sender, serial) → path
  LinuxTray* owner = nullptr;  // read and written on the main thread only

  static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message,
                              gboolean incoming, gpointer data);
  GDBusMessage* on_incoming(GDBusConnection* connection, GDBusMessage* message);
  GDBusMessage* on_outgoing(GDBusMessage* message);
  static gboolean run_click(gpointer job);
};

struct ClickJob {
  // Weak, so a click queued after the Bus is gone does nothing.
  std::weak_ptr<LinuxTray::Bus> bus;
  std::string id;
};

GDBusMessage* LinuxTray::Bus::filter(GDBusConnection* connection, GDBusMessage* message,
                                     gboolean incoming, gpointer data) {
  // The filter's data is a heap weak_ptr; every message passes unchanged once the Bus no longer
  // exists.
  const auto self = static_cast<std::weak_ptr<Bus>*>(data)->lock();
  if (!self) return message;
  return incoming ? self->on_incoming(connection, message) : self->on_outgoing(message);
}

GDBusMessage* LinuxTray::Bus::on_incoming(GDBusConnection* connection, GDBusMessage* message) {
  // Only method calls with a path, interface and member, sent to a path in items, are considered;
  // all else goes on unchanged.
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  const char* path = g_dbus_message_get_path(message);
  const char* interface = g_dbus_message_get_interface(message);
  const char* member = g_dbus_message_get_member(message);
  if (!path || !interface || !member) return message;

  std::unique_lock lock(mutex);
  const auto item = items.find(path);
  if (item == items.end()) return message;
  // Copied under the lock so it can be released before any reply is sent.
  const std::string id = item->second.first;
  const std::string tooltip = item->second.second;

  // Activate gets an empty reply here; the message is released and nullptr returned so it goes no
  // further, and the click runs later on the default main context by id.
  if (g_str_equal(interface, kItemInterface) && g_str_equal(member, "Activate")) {
    lock.unlock();
    GDBusMessage* reply = g_dbus_message_new_method_reply(message);
    g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    g_object_unref(message);
    g_idle_add(&LinuxTray::Bus::run_click, new ClickJob{weak_from_this(), id});
    return nullptr;
  }
  if (g_str_equal(interface, kPropertiesInterface)) {
    GVariant* body = g_dbus_message_get_body(message);
    // Only the shapes of GetAll (one string) and Get (two strings) are handled.
    if (!body || !(g_variant_is_of_type(body, G_VARIANT_TYPE("(s)")) ||
                   g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))))
      return message;
    const char* asked_interface = nullptr;
    g_variant_get_child(body, 0, "&s", &asked_interface);
    // Properties of any other interface are left to the library.
    if (!g_str_equal(asked_interface, kItemInterface)) return message;
    if (g_str_equal(member, "GetAll") && g_variant_n_children(body) == 1) {
      const char* sender = g_dbus_message_get_sender(message);
      // Keyed by sender and serial so on_outgoing can match the reply by its destination and reply
      // serial; a missing sender is keyed as "".
      pending_get_all[{sender ? sender : "", g_dbus_message_get_serial(message)}] = path;
      return message;
    }
    if (g_str_equal(member, "Get") && g_variant_n_children(body) == 2) {
      const char* property = nullptr;
      g_variant_get_child(body, 1, "&s", &property);
      // Only the ToolTip property is answered here; other Get calls reach the library.
      if (!g_str_equal(property, "ToolTip")) return message;
      lock.unlock();
      GDBusMessage* reply = g_dbus_message_new_method_reply(message);
      // Get returns the value wrapped in a variant, hence "(v)" around the tooltip tuple.
      g_dbus_message_set_body(reply, g_variant_new("(v)", tooltip_variant(tooltip)));
      g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                     nullptr);
      g_object_unref(reply);
      g_object_unref(message);
      return nullptr;
    }
  }
  return message;
}

GDBusMessage* LinuxTray::Bus::on_outgoing(GDBusMessage* message) {
  // Only method returns can be replies to a GetAll recorded above.
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN) return message;
  const char* destination = g_dbus_message_get_destination(message);
  std::unique_lock lock(mutex);
  const auto key = std::make_pair(std::string(destination ? destination : ""),
                                  g_dbus_message_get_reply_serial(message));
  const auto pending = pending_get_all.find(key);
  if (pending == pending_get_all.end()) return message;
  const auto item = items.find(pending->second);
  // The entry goes as soon as its reply is seen, even when the item has been removed since.
  pending_get_all.erase(pending);
  if (item == items.end()) return message;
  const std::string tooltip = item->second.second;
  lock.unlock();
  GVariant* body = g_dbus_message_get_body(message);
  // A reply of any other shape goes out as it came.
  if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})"))) return message;
  GError* error = nullptr;
  // The body of the outgoing message is not replaced in place; a copy takes the new body, and if
  // copying fails the original goes out.
  GDBusMessage* copy = g_dbus_message_copy(message, &error);
  g_clear_error(&error);
  if (!copy) return message;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  GVariant* dict = g_variant_get_child_value(body, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const char* name = nullptr;
  GVariant* value = nullptr;
  // Every property but ToolTip is carried over, then ToolTip is added from items, so the reply
  // holds our tooltip whatever the library sent.
  while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
    if (!g_str_equal(name, "ToolTip")) g_variant_builder_add(&properties, "{sv}", name, value);
    g_variant_unref(value);
  }
  g_variant_unref(dict);
  g_variant_builder_add(&properties, "{sv}", "ToolTip", tooltip_variant(tooltip));
  g_dbus_message_set_body(copy, g_variant_new("(a{sv})", &properties));
  // The filter owns the message it was given; it drops the original and returns the copy in its
  // place.
  g_object_unref(message);
  return copy;
}

gboolean LinuxTray::Bus::run_click(gpointer data) {
  // The job is freed on every path out.
  std::unique_ptr<ClickJob> job(static_cast<ClickJob*>(data));
  const auto bus = job->bus.lock();
  // owner is null once the tray's destructor has begun, so a click queued before that is dropped.
  if (!bus || !bus->owner) return G_SOURCE_REMOVE;
  Icon* icon = bus->owner->find(job->id);
  if (!icon || !icon->on_click) return G_SOURCE_REMOVE;
  // The handler runs from a copy, so the call does not rely on the Icon staying valid while it
  // runs.
  const ClickHandler handler = icon->on_click;
  handler();
  return G_SOURCE_REMOVE;
}

LinuxTray::LinuxTray(fs::path icons_dir)
    : icons_dir_(std::move(icons_dir)), bus_(std::make_shared<Bus>()) {
  bus_->owner = this;
  GError* error = nullptr;
  // Without a session bus the connection stays null and no filter is installed; icons still work,
  // but without the tooltip patches and NewToolTip signals.
  bus_->connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  if (bus_->connection) {
    // The filter gets its own heap weak_ptr, which GDBus deletes when the filter is removed.
    bus_->filter_id = g_dbus_connection_add_filter(
        bus_->connection, &Bus::filter, new std::weak_ptr<Bus>(bus_),
        [](gpointer data) { delete static_cast<std::weak_ptr<Bus>*>(data); });
  }
}

LinuxTray::~LinuxTray() {
  // Cleared first so any queued ClickJob finds no owner.
  bus_->owner = nullptr;
  if (bus_->connection) {
    g_dbus_connection_remove_filter(bus_->connection, bus_->filter_id);
    g_object_unref(bus_->connection);
  }
  for (auto& [id, icon] : icons_) {
    // Made passive so the host hides the item before its indicator reference is dropped.
    app_indicator_set_status(icon->indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(icon->indicator);
    if (icon->menu) {
      gtk_widget_destroy(icon->menu);
      g_object_unref(icon->menu);
    }
  }
}

LinuxTray::Icon* LinuxTray::find(const std::string& id) const {
  const auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second.get();
}

bool LinuxTray::exists(const std::string& id) const { return find(id) != nullptr; }

void LinuxTray::create(const std::string& id, TrayIconImage image, const std::string& tooltip,
                       MenuHandler on_menu, ClickHandler on_click) {
  // An existing id is refused, and both icon files must load from icons_dir_ before anything is
  // created, so a missing file throws with GDK's message and leaves the tray as it was.
  if (exists(id)) throw TrayError("a tray icon with the id " + id + " exists already");
  for (const char* name : {"tray-normal", "tray-unread"}) {
    GError* error = nullptr;
    const fs::path file = icons_dir_ / (std::string(name) + ".png");
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!pixbuf) {
      std::string message = error ? error->message : "could not load " + file.string();
      g_clear_error(&error);
      throw TrayError(message);
    }
    g_object_unref(pixbuf);
  }

  auto icon = std::make_unique<Icon>();
  icon->id = id;
  icon->on_menu = std::move(on_menu);
  icon->on_click = std::move(on_click);
  icon->image = image;
  icon->tooltip = tooltip;
  // The click callback looks the icon up by id each time, so it does nothing once that id is
  // unknown.
  icon->indicator = new_tray_indicator(id, icon_name(image), icons_dir_, [this, id] {
    Icon* icon = find(id);
    if (!icon || !icon->on_click) return;
    const ClickHandler handler = icon->on_click;
    handler();
  });
  if (!icon->indicator) throw TrayError("the tray icon could not be created");
  app_indicator_set_icon_full(icon->indicator, icon_name(image), tooltip.c_str());
  app_indicator_set_title(icon->indicator, kProductName);
  icon->menu = gtk_menu_new();
  // On this failure the indicator is released before throwing; the Icon itself goes with the
  // unique_ptr.
  if (!icon->menu) {
    g_object_unref(icon->indicator);
    throw TrayError("the tray menu could not be created");
  }
  // Sinks the floating reference into ours, later dropped by release_menu_later or the destructor.
  g_object_ref_sink(icon->menu);
  app_indicator_set_menu(icon->indicator, GTK_MENU(icon->menu));
  app_indicator_set_status(icon->indicator, APP_INDICATOR_STATUS_ACTIVE);
  {
    std::lock_guard lock(bus_->mutex);
    // From here the filter patches this item's tooltip and answers its Activate calls.
    bus_->items[item_path(id)] = {id, tooltip};
  }
  icons_[id] = std::move(icon);
}

void LinuxTray::set_menu(const std::string& id, const std::vector<platform::TrayMenuItem>& items) {
  Icon* icon = find(id);
  if (!icon) return;
  if (same_entries(icon->menu_items, items)) {
    // Only texts changed (an unread count): relabel in place. A new menu would give every
    // entry a new id, and a click a host sends with an id it read before would be lost.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!is_separator(items[i]) && items[i].text != icon->menu_items[i].text)
        gtk_menu_item_set_label(GTK_MENU_ITEM(icon->menu_widgets[i]), literal_mnemonic(items[i].text).c_str());
    // The new texts are stored so the next comparison and relabel start from what is shown.
    icon->menu_items = items;
    return;
  }
  // A rebuilt menu: each item keeps its id as object data freed with the widget, and its activate
  // handler reads that id and passes it to on_menu.
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  std::vector<GtkWidget*> widgets;
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    if (is_separator(item)) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = gtk_menu_item_new_with_mnemonic(literal_mnemonic(item.text).c_str());
      g_object_set_data_full(G_OBJECT(widget), "orlenta-item-id", g_strdup(item.id.c_str()), g_free);
      // The handler holds the raw Icon pointer and calls on_menu through a copy.
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* widget, gpointer data) {
                         auto* icon = static_cast<Icon*>(data);
                         const char* item_id =
                             static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "orlenta-item-id"));
                         if (icon->on_menu && item_id) {
                           const MenuHandler handler = icon->on_menu;
                           handler(item_id);
                         }
                       }),
                       icon);
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    widgets.push_back(widget);
  }
  // The indicator switches to the new menu before the old one is released on a later idle.
  app_indicator_set_menu(icon->indicator, GTK_MENU(menu));
  if (icon->menu) release_menu_later(icon->menu);
  icon->menu = menu;
  icon->menu_items = items;
  icon->menu_widgets = std::move(widgets);
}

void LinuxTray::set_title(const std::string& id, const std::optional<std::string>& title) {
  Icon* icon = find(id);
  if (!icon) return;
  // No title clears the label and sets the title back to the product name.
  app_indicator_set_label(icon->indicator, title ? title->c_str() : "", "");
  app_indicator_set_title(icon->indicator, title ? title->c_str() : kProductName);
}

void LinuxTray::set_tooltip(const std::string& id, const std::string& tooltip) {
  Icon* icon = find(id);
  if (!icon) return;
  // The tooltip goes three ways: as the indicator's icon description, into items for the filter,
  // and as a NewToolTip signal with no destination so hosts read it again.
  icon->tooltip = tooltip;
  app_indicator_set_icon_full(icon->indicator, icon_name(icon->image), tooltip.c_str());
  const std::string path = item_path(id);
  {
    std::lock_guard lock(bus_->mutex);
    bus_->items[path].second = tooltip;
  }
  if (bus_->connection)
    g_dbus_connection_emit_signal(bus_->connection, nullptr, path.c_str(), kItemInterface,
                                  "NewToolTip", nullptr, nullptr);
}

void LinuxTray::set_icon(const std::string& id, TrayIconImage image) {
  Icon* icon = find(id);
  if (!icon) return;
  icon->image = image;
  // The stored tooltip is reapplied as the new icon's description.
  app_indicator_set_icon_full(icon->indicator, icon_name(image), icon->tooltip.c_str());
}

}  // namespace orlenta::linux_platform
