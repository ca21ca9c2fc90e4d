/*
 * Builds and runs the application's windows on GTK and WebKitGTK. create makes an Entry per label,
 * holding a toplevel window and one web view with its own content manager, scripts and message
 * handler, and stores it in windows_. GTK and WebKit callbacks get the raw Entry pointer and reach
 * back through e->owner to fire events, capture geometry, or forget the entry once its window is
 * destroyed. Every public call looks its window up through get, which throws WindowError for an
 * unknown label. Geometry moves from configure and state events into the Entry, then into the
 * optional window-state file on destroy or save_window_state.
 */
#include "linux/linux_windows.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "log/diagnostic_log.h"
#include "linux/acceleration_policy.h"
#include "linux/document_rule.h"
#include "linux/page_api_script.h"
#include "linux/page_watch_script.h"
#include "linux/screen_placement.h"
#include "linux/web_view_downloads.h"
#include "linux/web_view_drop.h"
#include "linux/web_view_navigation.h"
#include "linux/window_entry.h"
#include "linux/window_geometry.h"
#include "util/url_scheme.h"

// Content protection (keeping a window out of screen captures) has no X11 equivalent:
// any client may read the screen, so this layer offers no such switch.

namespace orlenta::linux_platform {

namespace {

// Each web view carries a copy of its window's label under this key; label_of reads it back to map
// a view the engine hands over (IPC, downloads) to its entry.
constexpr const char* kLabelKey = "orlenta-label";

// Scripts run at document start in the top frame only; with a world name they run in that isolated
// script world, without one in the page's own world. The manager keeps its own reference, so the
// local one is dropped at once.
void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
  const std::string text(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Returning TRUE stops GTK from destroying the window. The handler is copied before the call so it
// stays alive even if it replaces e->close_handler while running. Geometry is captured only when
// the close goes on, so forget later saves the window as it was closed.
gboolean on_delete(GtkWidget*, GdkEvent*, LinuxWindows::Entry* e) {
  if (e->close_handler) {
    platform::Windows::CloseHandler handler = e->close_handler;
    if (!handler(e->label)) return TRUE;  // refused: the window stays
  }
  capture_geometry(e);
  return FALSE;
}

// Every move or resize refreshes the entry's geometry; FALSE lets GTK's own handling continue.
gboolean on_configure(GtkWidget*, GdkEvent*, LinuxWindows::Entry* e) {
  capture_geometry(e);
  return FALSE;
}

// Each state event overwrites all three flags from the new state, so a flag that clears is reset
// as well.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, LinuxWindows::Entry* e) {
  e->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  e->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  e->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  capture_geometry(e);
  return FALSE;
}

}  // namespace

// ipc_ resolves the sender of a message to a label through label_of, which yields an empty label
// for views that are not current windows.
LinuxWindows::LinuxWindows(platform::MainThread& main_thread, Options options)
    : options_(std::move(options)),
      ipc_(main_thread, [this](WebKitWebView* view) { return label_of(view); }) {
  if (!options_.assets) options_.assets = lookup_embedded_asset;
  // The three callbacks capture this: app scheme requests, IPC scheme requests and downloads all
  // land back in this object, which owns contexts_.
  contexts_ = std::make_unique<WebContexts>(
      options_.data_dir,
      [this](WebKitURISchemeRequest* r) { serve_app_request(r, options_.assets); },
      [this](WebKitURISchemeRequest* r) { ipc_.handle_scheme_request(r); },
      [this](WebKitDownload* d) { on_download(d); });
  // A compositor that starts or stops changes how the views must draw, the open ones too.
  screen_ = gdk_screen_get_default();
  // With no default screen (no display) nothing is connected and composited_changed_ stays 0,
  // which the destructor checks.
  if (screen_)
    composited_changed_ = g_signal_connect_swapped(
        screen_, "composited-changed", G_CALLBACK(+[](LinuxWindows* self) { self->follow_compositing(); }), this);
}

// The compositing handler is cut first so no callback reaches a half-destroyed object, and
// on_last_destroyed_ is cleared so closing the windows here does not run the quit callback.
LinuxWindows::~LinuxWindows() {
  if (composited_changed_) g_signal_handler_disconnect(screen_, composited_changed_);
  on_last_destroyed_ = nullptr;
  // Widgets are gathered first because each destroy runs forget, which erases from windows_;
  // destroying while iterating the map would invalidate the loop.
  std::vector<GtkWidget*> remaining;
  for (auto& [label, e] : windows_) remaining.push_back(e->window);
  for (GtkWidget* w : remaining) gtk_widget_destroy(w);
  windows_.clear();
}

// Every public per-window call goes through here, so an unknown label throws before any GTK or
// WebKit call is made.
LinuxWindows::Entry& LinuxWindows::get(const std::string& label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) throw platform::WindowError("window not found: " + label);
  return *it->second;
}

// The label must still name an entry holding this very view; otherwise the result is empty.
std::string LinuxWindows::label_of(WebKitWebView* view) const {
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey));
  if (!label) return {};
  auto it = windows_.find(label);
  return it != windows_.end() && it->second->view == view ? std::string(label) : std::string();
}

WebKitWebView* LinuxWindows::web_view(const std::string& label) const { return get(label).view; }
GtkWindow* LinuxWindows::gtk_window(const std::string& label) const {
  return GTK_WINDOW(get(label).window);
}

void LinuxWindows::create(const platform::WindowSpec& spec) {
  // Both checks throw before anything is built, so a refused create leaves no widget or entry
  // behind.
  if (spec.label.empty()) throw platform::WindowError("a window needs a label");
  if (windows_.count(spec.label)) throw platform::WindowError("a window labelled " + spec.label + " already exists");
  auto entry = std::make_unique<Entry>();
  Entry* e = entry.get();
  e->owner = this;
  e->label = spec.label;
  e->spec = spec;

  // One content manager per web view: a script message then names its web view.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // One fresh key is given to both the main-world API script and the relay script, pairing the two
  // for this view only.
  const std::string bridge_key = new_bridge_key();
  add_script(manager, page_api_main_world_script(bridge_key), nullptr);
  add_script(manager, page_api_relay_script(bridge_key), kRelayWorld);
  add_script(manager, page_watch_script(), kRelayWorld);
  // The spec's own scripts run in the page's world, after the built-in ones and in the spec's
  // order.
  for (const std::string& script : spec.init_scripts) add_script(manager, script, nullptr);
  // Messages are accepted only from the relay world, not from the page's scripts.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandlerName,
                                                                         kRelayWorld);
  // The signal detail is the handler name; returning TRUE tells WebKit the reply is taken, and
  // ipc_ answers it.
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, Entry* e) -> gboolean {
                     e->owner->ipc_.handle_script_message(e->view, value, reply);
                     return TRUE;
                   }),
                   e);
  watch_page_reports(manager, e);
  // Cancelled in forget, so work tied to this window can tell the window is gone.
  e->alive = g_cancellable_new();

  WebKitWebContext* context = contexts_->for_window(spec.data_store_id, spec.url);
  e->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", manager, nullptr));
  // The view now holds the manager, so this reference is dropped.
  g_object_unref(manager);
  // The label copy is freed with g_free when the view is finalised.
  g_object_set_data_full(G_OBJECT(e->view), kLabelKey, g_strdup(spec.label.c_str()), g_free);
  WebKitSettings* settings = webkit_settings_new();
  if (!spec.user_agent.empty()) webkit_settings_set_user_agent(settings, spec.user_agent.c_str());
  // The policy comes from the screen as it is now; follow_compositing changes it later for every
  // open view.
  webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy_for(screen_));
  e->moves_told = enable_navigation_api(settings);
  webkit_web_view_set_settings(e->view, settings);
  g_object_unref(settings);
  // A zoom of 0 or below falls back to 1.0; for example spec.zoom = 0 gives a zoom level of 1.0.
  webkit_web_view_set_zoom_level(e->view, spec.zoom > 0 ? spec.zoom : 1.0);
  watch_navigation(e);
  // Handled (TRUE) means refused: no print dialog and no printed file.
  g_signal_connect(e->view, "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, Entry* e) -> gboolean {
                     const auto& allowed = e->owner->print_allowed_;
                     return allowed && !allowed();
                   }),
                   e);
  if (spec.on_drop) attach_file_drop(e->view, spec.on_drop);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  e->window = GTK_WIDGET(window);
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  set_size_limits(window, spec);
  gtk_window_set_decorated(window, spec.decorations);
  gtk_window_set_keep_above(window, spec.always_on_top);
  if (spec.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (!spec.icon_png.empty()) gtk_window_set_icon_from_file(window, spec.icon_png.c_str(), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(e->view));
  gtk_widget_show(GTK_WIDGET(e->view));
  // The spec's size is the starting geometry; a saved state below replaces it.
  e->geometry.width = spec.width;
  e->geometry.height = spec.height;
  e->geometry.decorated = spec.decorations;
  // on_screen fits the saved geometry against the spec before it is applied.
  if (options_.window_state)
    if (auto saved = options_.window_state->get(spec.label)) {
      // Until it is shown, the window keeps what it will be shown at: that is saved back.
      e->geometry = on_screen(*saved, spec);
      restore_geometry(window, e->geometry);
    }

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), e);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), e);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), e);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Entry* e) -> gboolean {
                     e->owner->fire(e->label, platform::WindowEventKind::Focused);
                     return FALSE;
                   }),
                   e);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Entry* e) -> gboolean {
                     e->press.keys_lost();
                     e->owner->fire(e->label, platform::WindowEventKind::Unfocused);
                     return FALSE;
                   }),
                   e);
  // Destroying the window, by a close or by destroy(), ends in forget for this entry.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, Entry* e) { e->owner->forget(e); }), e);

  // The entry is stored before the first load so callbacks raised during loading (label_of,
  // downloads) find it.
  windows_[spec.label] = std::move(entry);
  // first_url is what load_after_document_rule loads; load() may replace it while the rule is
  // still being made.
  e->first_url = spec.url;
  if (spec.document_origin.empty()) webkit_web_view_load_uri(e->view, spec.url.c_str());
  else load_after_document_rule(e);
  // A window created hidden is still laid out through lay_out_unshown.
  if (spec.visible) gtk_widget_show(e->window);
  else lay_out_unshown(window);
}

// Each open view gets the new policy; a view whose last load had failed is loaded again with its
// own address.
void LinuxWindows::follow_compositing() {
  const auto policy = acceleration_policy_for(screen_);
  for (auto& [label, e] : windows_) {
    // The engine's page about a failed load draws nothing more once it has left acceleration
    // (and its page process ends at its next resize); it has nothing of the user's, and a
    // load of the window's address shows it anew, or the page if it loads now.
    if (follow_acceleration_policy(e->view, policy) && e->load_failed) load_own(e.get(), e->spec.url);
  }
}

// The rule must be in place before the window's first request.
void LinuxWindows::load_after_document_rule(Entry* e) {
  // rule_pending marks the rule as in progress for load() and lets forget cancel the compilation.
  e->rule_pending = g_cancellable_new();
  compile_document_rule(
      options_.data_dir / "webdata" / "document-rules", e->spec.document_origin, e->rule_pending,
      [e](WebKitUserContentFilter* rule, const std::string& error) {
        // On success the rule goes into this view's own content manager, so it applies to this
        // window alone.
        if (rule) {
          webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(e->view), rule);
        } else {
          // On failure the window still loads, without the rule, and the error is logged.
          append_log_line("webview: the rule that keeps " + e->label + " on its own site could not be made: " + error);
        }
        // Clearing the marker lets later load() calls go straight to load_own.
        g_clear_object(&e->rule_pending);
        webkit_web_view_load_uri(e->view, e->first_url.c_str());
      });
}

// Skips an entry that is no longer the one stored under its label, so a stale destroy cannot
// remove a newer window.
void LinuxWindows::forget(Entry* e) {
  auto it = windows_.find(e->label);
  if (it == windows_.end() || it->second.get() != e) return;
  if (e->rule_pending) {
    g_cancellable_cancel(e->rule_pending);
    g_clear_object(&e->rule_pending);
  }
  g_cancellable_cancel(e->alive);
  g_clear_object(&e->alive);
  // The page's messages and the engine's questions may still come while the view goes.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(e->view), e);
  g_signal_handlers_disconnect_by_data(e->view, e);
  if (options_.window_state) options_.window_state->put(e->label, e->geometry);
  // The entry is moved out before erasing so it lives while handlers run; handlers are copied
  // because a handler may change the list.
  std::unique_ptr<Entry> gone = std::move(it->second);
  windows_.erase(it);
  const std::string label = gone->label;
  std::vector<EventHandler> handlers = gone->handlers;
  for (auto& h : handlers) h({label, platform::WindowEventKind::Destroyed});
  // When the last window is gone, the state file is written, then the last-window callback runs.
  if (windows_.empty()) {
    if (options_.window_state) options_.window_state->save();
    if (on_last_destroyed_) on_last_destroyed_();
  }
}

// An unknown label does nothing, so events for a window already forgotten are dropped.
void LinuxWindows::fire(const std::string& label, platform::WindowEventKind kind) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  std::vector<EventHandler> handlers = it->second->handlers;  // a handler may destroy the window
  for (auto& h : handlers) h({label, kind});
}

// Geometry is captured fresh from each open window before it is stored, then the file is written
// once.
void LinuxWindows::save_window_state() {
  if (!options_.window_state) return;
  for (auto& [label, e] : windows_) {
    capture_geometry(e.get());
    options_.window_state->put(label, e->geometry);
  }
  options_.window_state->save();
}

void LinuxWindows::release_data_store(const std::string& store_id, std::function<void()> released) {
  contexts_->release(store_id, std::move(released));
}

void LinuxWindows::forget_saved_state() {
  if (options_.window_state) options_.window_state->discard();
}

// Downloads from a view that is not a current window, or from a window with no downloads handler,
// are ignored.
void LinuxWindows::on_download(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  const std::string label = view ? label_of(view) : "";
  if (label.empty()) return;
  Entry& e = get(label);
  if (!e.spec.downloads) return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string url = uri ? uri : "";
  // A person's document the engine was told to save, or a person's click on a link that the
  // engine saves at once (one with a download attribute).
  platform::DownloadStart how;
  // Each recorded person download matches one download only: it is erased once used.
  const auto saved = std::find(e.person_downloads.begin(), e.person_downloads.end(), url_key(url));
  how.saved_document = saved != e.person_downloads.end();
  if (how.saved_document) e.person_downloads.erase(saved);
  how.by_person = how.saved_document || started_by_user(&e, url);
  const auto now = std::chrono::steady_clock::now();
  using Frame = platform::DownloadStart::Frame;
  // The page's own frame records are checked before the other frame records; a URL found in
  // neither gets Frame::None.
  how.frame = e.page_frame_files.take(url_key(url), now) ? Frame::SentByPage
              : e.frame_files.take(url_key(url), now)    ? Frame::Other
                                                         : Frame::None;
  track_download(download, e.spec.downloads, url, how);
}

bool LinuxWindows::exists(const std::string& label) const { return windows_.count(label) > 0; }

std::vector<std::string> LinuxWindows::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, e] : windows_) out.push_back(label);
  return out;
}

// A window hidden through hide() gets back its size, and its position when both x and y were
// recorded, before it shows.
void LinuxWindows::show(const std::string& label) {
  Entry& e = get(label);
  if (e.hidden_at && !gtk_widget_get_visible(e.window)) {
    GtkWindow* window = GTK_WINDOW(e.window);
    gtk_window_resize(window, e.hidden_at->width, e.hidden_at->height);
    if (e.hidden_at->x && e.hidden_at->y) gtk_window_move(window, *e.hidden_at->x, *e.hidden_at->y);
  }
  // Cleared on every show, so an older hidden geometry is never applied to a later show.
  e.hidden_at.reset();
  gtk_widget_show(e.window);
}
// Geometry is captured only while visible, so hiding a hidden window keeps the first recorded
// geometry.
void LinuxWindows::hide(const std::string& label) {
  Entry& e = get(label);
  if (gtk_widget_get_visible(e.window)) {
    capture_geometry(&e);
    e.hidden_at = e.geometry;
  }
  gtk_widget_hide(e.window);
}
void LinuxWindows::unminimize(const std::string& label) {
  gtk_window_deiconify(GTK_WINDOW(get(label).window));
}
void LinuxWindows::focus(const std::string& label) { gtk_window_present(GTK_WINDOW(get(label).window)); }
// A window counts as visible only when GTK shows it and it is not iconified; before it is realised
// there is no GdkWindow and only GTK's flag counts.
bool LinuxWindows::is_visible(const std::string& label) const {
  // GTK keeps a minimized window "visible"; here, as designed, it is not.
  GtkWidget* window = get(label).window;
  GdkWindow* gdk = gtk_widget_get_window(window);
  const bool iconified = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
  return gtk_widget_get_visible(window) && !iconified;
}
bool LinuxWindows::is_minimized(const std::string& label) const { return get(label).minimized; }
bool LinuxWindows::has_focus(const std::string& label) const {
  return gtk_window_has_toplevel_focus(GTK_WINDOW(get(label).window));
}
std::vector<std::string> LinuxWindows::stacking_order(std::vector<std::string> labels) const {
  // The window manager's stacking list (_NET_CLIENT_LIST_STACKING), bottom first.
  GList* stack = gdk_screen_get_window_stack(gdk_screen_get_default());
  std::vector<GdkWindow*> stacked;
  for (GList* item = stack; item; item = item->next) stacked.push_back(GDK_WINDOW(item->data));
  // Labels that do not exist or are not in the stack get -1 and sort first; the stable sort keeps
  // their given order. For example a, b, c at places 2, -1, 0 come back as b, c, a.
  auto place = [&](const std::string& label) {
    GdkWindow* gdk = exists(label) ? gtk_widget_get_window(get(label).window) : nullptr;
    const auto at = std::ranges::find(stacked, gdk);
    return gdk && at != stacked.end() ? at - stacked.begin() : -1;
  };
  std::ranges::stable_sort(labels, {}, place);
  // The stack list holds a reference on each window, released here after sorting.
  g_list_free_full(stack, g_object_unref);
  return labels;
}
// The destroy signal then runs forget, which removes the entry.
void LinuxWindows::destroy(const std::string& label) { gtk_widget_destroy(get(label).window); }
void LinuxWindows::set_title(const std::string& label, const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(get(label).window), title.c_str());
}
void LinuxWindows::set_zoom(const std::string& label, double zoom) {
  webkit_web_view_set_zoom_level(get(label).view, zoom);
}
// Fire and forget: no callback, so errors are not reported; -1 means the script is read up to its
// terminating null.
void LinuxWindows::eval(const std::string& label, const std::string& script) {
  webkit_web_view_evaluate_javascript(get(label).view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}
void LinuxWindows::eval_with_result(const std::string& label, const std::string& script,
                                    std::function<void(platform::ScriptResult)> done) {
  // The callback is boxed on the heap and owned again by the unique_ptr in the completion
  // callback, which frees it after the call.
  WebKitWebView* view = get(label).view;  // throws before anything is handed to the engine
  auto* boxed = new std::function<void(platform::ScriptResult)>(std::move(done));
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(platform::ScriptResult)>> done(
            static_cast<std::function<void(platform::ScriptResult)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        platform::ScriptResult outcome;
        if (value) {
          outcome.ok = true;
          // A result of undefined gives ok with empty text; other values are sent as JSON.
          if (char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0)) {
            outcome.text = json;
            g_free(json);
          }
          g_object_unref(value);
        } else {
          // Without an error object the text falls back to a fixed message.
          outcome.text = error ? error->message : "the script did not run";
        }
        if (error) g_error_free(error);
        (*done)(std::move(outcome));
      },
      boxed);
}

double LinuxWindows::inner_width(const std::string& label) const {
  return gtk_widget_get_allocated_width(GTK_WIDGET(get(label).view));
}

std::string LinuxWindows::url(const std::string& label) const {
  const char* uri = webkit_web_view_get_uri(get(label).view);
  return uri ? uri : "";
}

// A page without its process cannot run a reload of its own either.
bool LinuxWindows::last_load_failed(const std::string& label) const {
  // Reports a failure either when the last load failed or when the page's process has gone.
  const Entry& e = get(label);
  return e.load_failed || e.recovery.page_gone();
}
void LinuxWindows::load(const std::string& label, const std::string& url) {
  Entry& e = get(label);
  // While the document rule is still being made, the newest URL replaces first_url and is loaded
  // once the rule is ready.
  if (e.rule_pending) e.first_url = url;
  else load_own(&e, url);
}

// The event script runs in the relay world, not in the page's world.
void LinuxWindows::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  // Through the relay's world: the page never sees the delivery.
  const std::string script = page_api_event_script(event, payload);
  webkit_web_view_evaluate_javascript(get(label).view, script.c_str(), -1, kRelayWorld, nullptr, nullptr,
                                      nullptr, nullptr);
}
void LinuxWindows::emit_all(const std::string& event, const Json& payload) {
  // Iterates over a snapshot of the labels, so a window that goes away during delivery does not
  // disturb the loop.
  for (const std::string& label : labels()) emit_to(label, event, payload);
}

// Only one close handler is kept per window: a later call replaces it.
void LinuxWindows::on_close_requested(const std::string& label, CloseHandler handler) {
  get(label).close_handler = std::move(handler);
}
// Event handlers accumulate; each one gets every later event, Destroyed included.
void LinuxWindows::on_event(const std::string& label, EventHandler handler) {
  get(label).handlers.push_back(std::move(handler));
}

}  // namespace orlenta::linux_platform
