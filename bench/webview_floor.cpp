// The floor of bench/startup.py: bare WebKitGTK windows on one page, each with a web
// context and website data store of its own, as the application gives each account, all
// shown as the application's account windows are. Nothing else: no page API, scripts,
// schemes or tray.
//
// Usage: webview_floor <url> <windows> <data folder>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

WebKitWebContext* context_with_store(const std::string& folder) {
  const std::string cache = folder + "/cache";
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                           folder.c_str(), "base-cache-directory", cache.c_str(),
                                                           nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               (folder + "/cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: webview_floor <url> <windows> <data folder>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  const int windows = std::atoi(argv[2]);
  for (int i = 0; i < windows; ++i) {
    WebKitWebContext* context = context_with_store(std::string(argv[3]) + "/store-" + std::to_string(i));
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_unref(context);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, argv[1]);
    gtk_widget_show(window);
  }
  gtk_main();
  return 0;
}
