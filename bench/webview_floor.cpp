// The floor of bench/startup.py and bench/acceleration_policy.py: bare WebKitGTK windows on
// one page, each with a web context and website data store of its own, as the application
// gives each account, all shown as the application's account windows are. Nothing else: no
// page API, scripts, schemes or tray.
//
// Usage: webview_floor <url> <windows> <data folder> [never]
// With "never" the views draw without hardware acceleration; otherwise as the application's
// views would on the same screen (its own rule: "never" where the screen is not composited,
// the engine's default where it is), so that the two do the same work.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bare_webview.h"
#include "linux/acceleration_policy.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || std::atoi(argv[2]) < 1 || (argc == 5 && std::strcmp(argv[4], "never") != 0)) {
    std::fprintf(stderr, "usage: webview_floor <url> <windows> <data folder> [never]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  const int windows = std::atoi(argv[2]);
  const auto policy = argc == 5 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                : orlenta::linux_platform::acceleration_policy_for(gdk_screen_get_default());
  for (int i = 0; i < windows; ++i) {
    WebKitWebContext* context = orlenta::bench::context_with_store(std::string(argv[3]) + "/store-" + std::to_string(i));
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, policy);
    WebKitWebView* view = orlenta::bench::bare_window(context, "floor", nullptr, settings);
    g_object_unref(settings);
    g_object_unref(context);
    g_signal_connect(gtk_widget_get_toplevel(GTK_WIDGET(view)), "delete-event", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, argv[1]);
  }
  gtk_main();
  return 0;
}
