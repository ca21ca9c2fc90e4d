#include "linux/window_geometry.h"

#include <algorithm>

#include "linux/window_entry.h"

namespace orlenta::linux_platform {

void capture_geometry(LinuxWindows::Entry* e) {
  // An unmapped window's position is the window manager's business, not the user's.
  if (!e->window || !gtk_widget_get_realized(e->window) || !gtk_widget_get_visible(e->window)) return;
  e->geometry.decorated = gtk_window_get_decorated(GTK_WINDOW(e->window));
  e->geometry.maximized = e->maximized;
  e->geometry.fullscreen = e->fullscreen;
  if (e->maximized || e->fullscreen) return;  // keep the size to come back to
  int w = 0, h = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(e->window), &w, &h);
  gtk_window_get_position(GTK_WINDOW(e->window), &x, &y);
  if (e->spec.resizable) {  // a fixed window's size stays the designed one
    e->geometry.width = w;
    e->geometry.height = h;
  }
  e->geometry.x = x;
  e->geometry.y = y;
}

void restore_geometry(GtkWindow* window, const WindowGeometry& g) {
  if (g.x && g.y) {
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    gtk_window_move(window, *g.x, *g.y);
  }
  gtk_window_set_default_size(window, g.width, g.height);
  gtk_window_set_decorated(window, g.decorated);
  if (g.maximized) gtk_window_maximize(window);
  if (g.fullscreen) gtk_window_fullscreen(window);
}

// GTK sizes a window that is not resizable to its content's natural size, and a web view
// whose page loads again in a new page process reports the whole page's height there: such
// a window would grow to the screen's height. Size hints hold it to its designed size instead.
void set_size_limits(GtkWindow* window, const platform::WindowSpec& spec) {
  GdkGeometry hints{};
  if (!spec.resizable) {
    hints.min_width = hints.max_width = spec.width;
    hints.min_height = hints.max_height = spec.height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  } else if (spec.min_width > 0 || spec.min_height > 0) {
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
}

// GTK sizes a window when it is first shown, and a web view without a size lays its page out
// in an empty viewport, where the web client's layout and our page scripts would measure and
// keep it. A window made hidden therefore gets, unmapped, the size it will be shown at.
void lay_out_unshown(GtkWindow* window) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);  // unmapped: the size it will ask for
  GtkRequisition minimum{};
  gtk_widget_get_preferred_size(GTK_WIDGET(window), &minimum, nullptr);
  gtk_widget_realize(GTK_WIDGET(window));
  GtkAllocation allocation{0, 0, std::max(width, minimum.width), std::max(height, minimum.height)};
  gtk_widget_size_allocate(GTK_WIDGET(window), &allocation);
}

}  // namespace orlenta::linux_platform
