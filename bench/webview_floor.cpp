// The floor of bench/startup.py: bare WebKitGTK windows on one page, each with a web
// context and website data store of its own, as the application gives each account, all
// shown as the application's account windows are. Nothing else: no page API, scripts,
// schemes or tray.
//
// Usage: webview_floor <url> <windows> <data folder>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bare_webview.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: webview_floor <url> <windows> <data folder>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  const int windows = std::atoi(argv[2]);
  for (int i = 0; i < windows; ++i) {
    WebKitWebContext* context = orlenta::bench::context_with_store(std::string(argv[3]) + "/store-" + std::to_string(i));
    WebKitWebView* view = orlenta::bench::bare_window(context, "floor");
    g_object_unref(context);
    g_signal_connect(gtk_widget_get_toplevel(GTK_WIDGET(view)), "delete-event", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, argv[1]);
  }
  gtk_main();
  return 0;
}
