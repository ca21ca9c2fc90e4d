/*
 * Builds the benches' bare WebKitGTK floors: a web context whose website data, cache and SQLite
 * cookie file all live under one folder, and a shown top-level window of an account window's size
 * around a new view of such a context. The context is made first and handed to the window
 * function, which adds the caller's content manager and settings only when they are given.
 */
#include "bare_webview.h"

namespace orlenta::bench {

WebKitWebContext* context_with_store(const std::string& folder) {
  const std::string cache = folder + "/cache";
  // The data manager's directories are construct-time properties, so they are set in g_object_new.
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                           folder.c_str(), "base-cache-directory", cache.c_str(),
                                                           nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               (folder + "/cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The manager is created here and then released, leaving the returned context as the caller's to
  // unref.
  g_object_unref(manager);
  return context;
}

WebKitWebView* bare_window(WebKitWebContext* context, const char* title, WebKitUserContentManager* content,
                           WebKitSettings* settings) {
  // The user content manager can only be given when the view is constructed, hence two
  // constructions instead of a setter.
  auto* view = WEBKIT_WEB_VIEW(content ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                      "user-content-manager", content, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  if (settings) webkit_web_view_set_settings(view, settings);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  // Adding the view to the window gives the window ownership of it, as the header promises.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_show(window);
  return view;
}

}  // namespace orlenta::bench
