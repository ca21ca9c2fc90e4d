#include "linux/web_view_drop.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace orlenta::linux_platform {
namespace {

struct DropState {
  std::function<void(const platform::DropEvent&)> on_drop;
  GtkWidget* view = nullptr;
  // WebKit's own drop target handlers, blocked so that file drags never reach the page;
  // other drags are handed to them.
  std::vector<gulong> webkit_handlers;
  bool forwarding = false;
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  std::vector<std::filesystem::path> paths;  // of the drag under way, once read
  bool have_paths = false;
  bool requested = false;
  bool dropping = false;
  double x = 0, y = 0;
  guint pending_leave = 0;

  void reset() {
    paths.clear();
    have_paths = requested = dropping = false;
  }
  void emit(platform::DropEventKind kind) {
    platform::DropEvent e;
    e.kind = kind;
    if (kind != platform::DropEventKind::Leave) e.paths = paths;
    const int scale = gtk_widget_get_scale_factor(view);
    e.x = x * scale;
    e.y = y * scale;
    if (on_drop) on_drop(e);
  }
};

// Runs WebKit's handlers for a drag that is not ours (text, images, in-page drags).
template <typename... Args>
void forward(DropState* s, const char* signal, Args... args) {
  s->forwarding = true;
  for (gulong id : s->webkit_handlers) g_signal_handler_unblock(s->view, id);
  g_signal_emit_by_name(s->view, signal, args...);
  for (gulong id : s->webkit_handlers) g_signal_handler_block(s->view, id);
  s->forwarding = false;
}

bool offers_files(DropState* s, GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == s->uri_list) return true;
  return false;
}

// A positioned drag signal that carries no files: WebKit's handlers give the answer.
gboolean forward_at(DropState* s, const char* signal, GdkDragContext* context, gint x, gint y,
                    guint time) {
  gboolean handled = FALSE;
  forward(s, signal, context, x, y, time, &handled);
  return handled;
}

// A file drag still moving or dropping cancels the leave GTK reported just before.
void follow(DropState* s, gint x, gint y) {
  if (s->pending_leave) {
    g_source_remove(s->pending_leave);
    s->pending_leave = 0;
  }
  s->x = x;
  s->y = y;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                   DropState* s) {
  if (s->forwarding) return FALSE;
  if (!offers_files(s, context)) return forward_at(s, "drag-motion", context, x, y, time);
  follow(s, x, y);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (!s->requested) {
    s->requested = true;
    gtk_drag_get_data(widget, context, s->uri_list, time);
  } else if (s->have_paths) {
    s->emit(platform::DropEventKind::Hover);
  }
  return TRUE;  // handled: the web view's own drag code does not run
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint time, DropState* s) {
  if (s->forwarding) return;
  if (!offers_files(s, context)) {
    forward(s, "drag-leave", context, time);
    return;
  }
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends drag-leave right before drag-drop: report the leave only if no drop follows.
  if (s->pending_leave) g_source_remove(s->pending_leave);
  s->pending_leave = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* st = static_cast<DropState*>(data);
        st->pending_leave = 0;
        if (!st->dropping) {
          st->emit(platform::DropEventKind::Leave);
          st->reset();
        }
        return G_SOURCE_REMOVE;
      },
      s);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                 DropState* s) {
  if (s->forwarding) return FALSE;
  if (!offers_files(s, context)) return forward_at(s, "drag-drop", context, x, y, time);
  follow(s, x, y);
  s->dropping = true;
  gtk_drag_get_data(widget, context, s->uri_list, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
             guint info, guint time, DropState* s) {
  if (s->forwarding) return;
  if (gtk_selection_data_get_target(data) != s->uri_list || !offers_files(s, context)) {
    forward(s, "drag-data-received", context, x, y, data, info, time);
    return;
  }
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  s->paths.clear();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
        s->paths.emplace_back(file);
        g_free(file);
      }
    }
    g_strfreev(uris);
  }
  s->have_paths = true;
  if (s->dropping) {
    s->x = x;
    s->y = y;
    s->emit(platform::DropEventKind::Drop);
    gtk_drag_finish(context, !s->paths.empty(), FALSE, time);
    s->reset();
  } else {
    s->emit(platform::DropEventKind::Hover);
  }
}

}  // namespace

void attach_file_drop(WebKitWebView* view, std::function<void(const platform::DropEvent&)> on_drop_fn) {
  auto* state = new DropState;
  state->on_drop = std::move(on_drop_fn);
  state->view = GTK_WIDGET(view);
  // WebKit connects its drop target when the view is built, so its handlers would run
  // before ours: block them and call them only for drags that carry no files.
  for (const char* signal : {"drag-motion", "drag-leave", "drag-drop", "drag-data-received"}) {
    const guint id = g_signal_lookup(signal, G_OBJECT_TYPE(view));
    while (gulong handler = g_signal_handler_find(view, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED),
                                                  id, 0, nullptr, nullptr, nullptr)) {
      g_signal_handler_block(view, handler);
      state->webkit_handlers.push_back(handler);
    }
  }
  g_object_set_data_full(G_OBJECT(view), "orlenta-drop", state, [](gpointer p) {
    auto* s = static_cast<DropState*>(p);
    if (s->pending_leave) g_source_remove(s->pending_leave);
    delete s;
  });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace orlenta::linux_platform
