#include "linux/linux_windows.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <utility>

#include "log/diagnostic_log.h"
#include "linux/acceleration_policy.h"
#include "linux/document_rule.h"
#include "linux/page_api_script.h"
#include "linux/page_notes.h"
#include "linux/page_process_recovery.h"
#include "linux/page_watch_script.h"
#include "linux/person_press.h"
#include "linux/screen_placement.h"
#include "linux/web_view_downloads.h"
#include "linux/web_view_drop.h"
#include "util/url_scheme.h"

// Content protection (keeping a window out of screen captures) has no X11 equivalent:
// any client may read the screen, so this layer offers no such switch.

namespace orlenta::linux_platform {

struct LinuxWindows::Entry {
  LinuxWindows* owner = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  platform::WindowSpec spec;
  CloseHandler close_handler;
  std::vector<EventHandler> handlers;
  bool minimized = false, maximized = false, fullscreen = false;
  // The last load failed; the engine's error page for it comes next (its start keeps the flag).
  bool load_failed = false, error_page_next = false;
  bool committed = false;  // a page has been shown at least once
  bool document_judged = false;  // the filter has seen the main frame's loading document
  // The engine's page about a first document the rule stopped comes next: not judged again.
  bool refusal_page_next = false;
  // The latest navigations the engine asked about, newest first, and whether a person
  // started each: the window's document is judged later, when only its address is known.
  // A person's navigation counts once (`counted`), however often its address comes back.
  struct Navigation {
    std::string key;  // url_key of the address: no copy of a long one is kept
    bool user_action;
    bool counted = false;
  };
  std::deque<Navigation> recent_navigations;
  PersonPress press;
  // What the window's own page told it starts (see page_watch_script.h), until the engine
  // asks: its moves of the whole window, the windows it opens (by link or form, and by
  // script), and its own frames sent to an about: page.
  PageNotes page_moves{std::chrono::seconds(2), 8}, page_windows{std::chrono::seconds(2), 8},
      script_windows{std::chrono::seconds(2), 8}, frame_sends{std::chrono::seconds(2), 16};
  // Addresses the application loads in the window itself.
  PageNotes own_loads{std::chrono::seconds(10), 4};
  // Navigations the window's own page or the application started whose answer has not come
  // yet: the answer of such a document may show (an answer can be slow).
  PageNotes own_documents{std::chrono::minutes(5), 32};
  bool last_by_page = false;  // the last navigation asked about was the window's own (so are its redirects)
  bool moves_told = false;    // the engine tells of the page's own moves (its navigation API is on)
  // Cancelled when the window goes: a decision still waiting for the page ends with it.
  GCancellable* alive = nullptr;
  // Keys of a person's documents that the engine was told to save instead of showing.
  std::deque<std::string> person_downloads;
  // When the filter was last told of a stopped document that no person asked for.
  std::optional<std::chrono::steady_clock::time_point> last_unasked_refusal;
  // While the document rule is being made: the first load waits for it.
  GCancellable* rule_pending = nullptr;
  std::string first_url;
  WindowGeometry geometry;  // the last normal (not maximized) size and position
  // Where hide() found the window: a window manager may place a window anew when it is
  // mapped again, so show() puts it back there.
  std::optional<WindowGeometry> hidden_at;
  PageProcessRecovery recovery;
};

namespace {

constexpr const char* kLabelKey = "orlenta-label";

// The engine's navigation API tells the page of its own navigations only (see
// page_watch_script.h); answers whether this engine has it.
bool enable_navigation_api(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "NavigationAPI") != 0) continue;
    webkit_settings_set_feature_enabled(settings, feature, TRUE);
    found = true;
  }
  webkit_feature_list_unref(features);
  return found;
}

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

// A person's click on a link or a form's submit, or the key that does it; a page's script
// alone starts "other" navigations, or carries no user gesture.
bool is_user_action(WebKitNavigationAction* action) {
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  return webkit_navigation_action_is_user_gesture(action) &&
         (type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED);
}

bool is_activating_key(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: case GDK_KEY_space: case GDK_KEY_KP_Space:
      return true;
    default:
      return false;
  }
}

gboolean on_input(GtkWidget*, GdkEvent* event, LinuxWindows::Entry* e) {
  const auto now = std::chrono::steady_clock::now();
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      e->press.button_pressed(now);
      break;
    case GDK_BUTTON_RELEASE:
      e->press.button_released(now);
      break;
    case GDK_KEY_PRESS:
      e->press.key_pressed(event->key.time, event->key.hardware_keycode, is_activating_key(event->key.keyval), now);
      break;
    case GDK_KEY_RELEASE:
      e->press.key_released(event->key.time, event->key.hardware_keycode, now);
      break;
    default:
      break;
  }
  return FALSE;
}

bool take_press(LinuxWindows::Entry* e, WebKitNavigationAction* action, PersonPress::Starter starter) {
  return e->press.take(webkit_navigation_action_get_mouse_button(action) != 0, starter,
                       std::chrono::steady_clock::now());
}

void on_watch_report(WebKitUserContentManager*, WebKitJavascriptResult* result, LinuxWindows::Entry* e) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  const auto report = read_page_watch_report(text ? text : "");
  g_free(text);
  if (!report) return;
  const auto now = std::chrono::steady_clock::now();
  using Kind = PageWatchReport::Kind;
  switch (report->kind) {
    case Kind::Page: e->page_moves.add(report->key, now); break;
    case Kind::Opens: e->page_windows.add(report->key, now); break;
    case Kind::OpensScript: e->script_windows.add(report->key, now); break;
    case Kind::Frame: e->frame_sends.add(report->key, now); break;
    case Kind::Focus: e->press.focus_moved(report->in_frame); break;
  }
}

// Navigations that no page of another party can be behind: the application's own loads and
// reloads, the window's first page, its engine's error page, a page whose process ended, the
// user's history, and what the window's own navigation was redirected to. (A frame of another
// origin cannot reload the window.) Without the engine's word on the page's own moves, every
// navigation counts as the window's own, as it did before it could be told.
bool started_by_window(LinuxWindows::Entry* e, WebKitNavigationAction* action, const std::string& key) {
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  if (e->own_loads.take(key, std::chrono::steady_clock::now())) return true;
  if (type == WEBKIT_NAVIGATION_TYPE_RELOAD || type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) return true;
  if (webkit_navigation_action_is_redirect(action) && e->last_by_page) return true;
  return !e->committed || e->load_failed || e->recovery.page_gone() || !e->moves_told;
}

// The window loads an address itself.
void load_own(LinuxWindows::Entry* e, const std::string& url) {
  e->own_loads.add(url_key(url), std::chrono::steady_clock::now());
  webkit_web_view_load_uri(e->view, url.c_str());
}

void remember_navigation(LinuxWindows::Entry* e, std::string key, bool user_action) {
  constexpr std::size_t kRemembered = 4;
  e->recent_navigations.push_front({std::move(key), user_action});
  if (e->recent_navigations.size() > kRemembered) e->recent_navigations.pop_back();
}

// Whether a person started the navigation to `url` that has not been counted yet; counts it.
bool started_by_user(LinuxWindows::Entry* e, const std::string& url) {
  const std::string key = url_key(url);
  for (auto& n : e->recent_navigations) {
    if (n.key != key || !n.user_action || n.counted) continue;
    n.counted = true;
    return true;
  }
  return false;
}

// Whether the window's own page or the application started the window's document at `url`.
bool own_document(LinuxWindows::Entry* e, const std::string& url) {
  return e->own_documents.take(url_key(url), std::chrono::steady_clock::now()) || !e->moves_told;
}

bool allows_document(LinuxWindows::Entry* e, const std::string& url, bool user_action) {
  e->document_judged = true;
  return e->spec.navigation_filter(
      platform::NavigationRequest{url, true, !e->committed, user_action, own_document(e, url)});
}

// A navigation's policy cannot tell a frame from the page itself; the response of the
// main frame's document can, before anything of it shows.
gboolean on_response_policy(WebKitPolicyDecision* decision, LinuxWindows::Entry* e) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
  const std::string url = uri ? uri : "";
  const bool user_action = started_by_user(e, url);
  if (e->spec.navigation_filter && !allows_document(e, url, user_action)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A file the page itself made is saved, never shown in place of the page.
  const auto& downloads = e->spec.downloads;
  if (uri && downloads && downloads->save_instead_of_showing && downloads->save_instead_of_showing(url)) {
    if (user_action) {
      e->person_downloads.push_front(url_key(url));
      if (e->person_downloads.size() > 4) e->person_downloads.pop_back();
    }
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  return FALSE;
}

// Documents without a response (about:blank, the engine's error page) are judged once they
// show: the engine commits them at once, so a refused one is replaced by the window's own page.
void judge_committed_document(LinuxWindows::Entry* e) {
  if (!e->spec.navigation_filter || e->document_judged) return;
  const char* uri = webkit_web_view_get_uri(e->view);
  const std::string url = uri ? uri : "";
  if (!allows_document(e, url, started_by_user(e, url))) load_own(e, e->spec.url);
}

// A navigation to an about: page, which the engine shows at once, that the page did not say
// it started: a frame's own, or a frame's move of the whole window, which the engine does not
// tell apart. It waits until the page has had its say on its own frames (the page tells of
// a frame it sends there when that script ends, which may be after the engine asked): one
// round trip to the page, at most a second.
struct HeldNavigation {
  LinuxWindows::Entry* e;
  WebKitPolicyDecision* decision;
  platform::NavigationRequest request;
  GCancellable* alive;
  guint timer = 0;
  int owners = 2;  // the page's answer and the timer
  bool decided = false;
};

void decide_held(HeldNavigation* held) {
  if (held->decided) return;
  held->decided = true;
  if (g_cancellable_is_cancelled(held->alive)) return;  // the window is gone
  LinuxWindows::Entry* e = held->e;
  held->request.by_page = e->frame_sends.take(url_key(held->request.url), std::chrono::steady_clock::now());
  if (e->spec.navigation_filter(held->request)) webkit_policy_decision_use(held->decision);
  else webkit_policy_decision_ignore(held->decision);
}

void release_held(HeldNavigation* held) {
  if (--held->owners > 0) return;
  if (!held->decided) webkit_policy_decision_ignore(held->decision);
  g_object_unref(held->decision);
  g_object_unref(held->alive);
  delete held;
}

void hold_until_page_told(LinuxWindows::Entry* e, WebKitPolicyDecision* decision, platform::NavigationRequest request) {
  auto* held = new HeldNavigation{e, WEBKIT_POLICY_DECISION(g_object_ref(decision)), std::move(request),
                                  G_CANCELLABLE(g_object_ref(e->alive))};
  held->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 1000,
      +[](gpointer data) -> gboolean {
        auto* held = static_cast<HeldNavigation*>(data);
        held->timer = 0;
        decide_held(held);
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { release_held(static_cast<HeldNavigation*>(data)); });
  // Any request the page answers in turn will do; this one changes nothing in it.
  webkit_web_view_can_execute_editing_command(
      e->view, WEBKIT_EDITING_COMMAND_COPY, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        auto* held = static_cast<HeldNavigation*>(data);
        webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        decide_held(held);
        if (held->timer) g_source_remove(std::exchange(held->timer, 0));
        release_held(held);
      },
      held);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, LinuxWindows::Entry* e) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return on_response_policy(decision, e);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string url = uri ? uri : "";
  const auto now = std::chrono::steady_clock::now();
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Pages never open windows of their own; the owner decides what a link becomes.
    webkit_policy_decision_ignore(decision);
    const auto starter = e->page_windows.take(new_window_key(url), now) ? PersonPress::Starter::Page
                                                                         : PersonPress::Starter::Unknown;
    const bool user_action = webkit_navigation_action_is_user_gesture(action) && take_press(e, action, starter);
    if (e->spec.on_new_window) e->spec.on_new_window(platform::NewWindowRequest{std::move(url), user_action});
    return TRUE;
  }
  const std::string key = url_key(url);
  const bool page_moves = e->page_moves.take(key, now);
  const bool by_page = page_moves || started_by_window(e, action, key);
  e->last_by_page = by_page;
  const bool user_action =
      is_user_action(action) &&
      take_press(e, action, page_moves ? PersonPress::Starter::Page : PersonPress::Starter::Unknown);
  remember_navigation(e, key, user_action);
  if (by_page) e->own_documents.add(key, now);
  if (!e->spec.navigation_filter) return FALSE;
  // Known to be the window's own move, one to a page that shows at once is judged as the
  // window's document now.
  const bool shows_at_once = url_scheme(url) == "about";
  platform::NavigationRequest asked{std::move(url), page_moves && shows_at_once, !e->committed, user_action, by_page};
  if (shows_at_once && e->committed && !by_page) {
    hold_until_page_told(e, decision, std::move(asked));
    return TRUE;
  }
  if (!e->spec.navigation_filter(asked)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// A page's script opens a window (window.open): the engine asks for a new web view, which it
// never gets; the owner decides what the address becomes, as for a link with a target.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, LinuxWindows::Entry* e) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string url = uri ? uri : "";
  const auto now = std::chrono::steady_clock::now();
  const std::string key = new_window_key(url);
  const auto starter = e->script_windows.take(key, now) ? PersonPress::Starter::PageWindow
                       : e->page_windows.take(key, now) ? PersonPress::Starter::Page
                                                        : PersonPress::Starter::Unknown;
  const bool user_action = webkit_navigation_action_is_user_gesture(action) && take_press(e, action, starter);
  if (e->spec.on_new_window) e->spec.on_new_window(platform::NewWindowRequest{std::move(url), user_action});
  return nullptr;
}


void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               LinuxWindows::Entry* e) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    append_log_line("webview: the page process of " + e->label + " was ended");
    return;
  }
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  append_log_line("webview: the page process of " + e->label + " " + why + "; " +
                  e->recovery.page_process_ended(view, e->spec.url));
}

// The engine shows no error page, and nothing failed, for these.
bool is_interruption(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

// The document rule stopped a navigation of the whole window before its request. The filter
// is told (it may hand the address to the browser), but a page that keeps trying is heard at
// most once in ten seconds unless a person asked.
void tell_of_stopped_document(LinuxWindows::Entry* e, const std::string& url) {
  if (!e->spec.navigation_filter) return;
  const bool user_action = started_by_user(e, url);
  const bool by_page = own_document(e, url);
  const auto now = std::chrono::steady_clock::now();
  if (!user_action) {
    if (e->last_unasked_refusal && now - *e->last_unasked_refusal < std::chrono::seconds(10)) return;
    e->last_unasked_refusal = now;
  }
  e->spec.navigation_filter(platform::NavigationRequest{url, true, !e->committed, user_action, by_page});
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, LinuxWindows::Entry* e) {
  // An address the engine cannot show (mailto:, ftp:, a scheme of its own, view-source:)
  // leaves the page that was there as it was: no error page in its place, nothing to reload.
  const std::string scheme = url_scheme(uri ? uri : "");
  if (e->committed && scheme != "http" && scheme != "https") return TRUE;
  if (is_blocked_by_document_rule(error)) {
    tell_of_stopped_document(e, uri ? uri : "");
    if (e->committed) return TRUE;  // the page that was there stays, and no error page replaces it
    // Nothing has shown yet: the engine's page about it does, and a reload tries again.
    e->load_failed = e->error_page_next = e->refusal_page_next = true;
    append_log_line("webview: the page of " + e->label + " was sent to another site");
    return FALSE;
  }
  // An interrupted load leaves the page that was there, but the first one leaves nothing
  // (a response the engine cannot show, such as a proxy's refusal, ends it that way).
  const bool interrupted = is_interruption(error);
  if (interrupted && e->committed) return FALSE;
  e->load_failed = true;
  e->error_page_next = !interrupted;  // the engine shows its error page for the others
  append_log_line("webview: the page of " + e->label + " did not load: " + error->message);
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, LinuxWindows::Entry* e) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    judge_committed_document(e);
    e->document_judged = false;  // the next document is judged anew
    e->committed = true;
    e->press.focus_moved(false);  // a new document has the focus itself
  }
  if (event != WEBKIT_LOAD_STARTED) return;
  e->recovery.page_load_started();
  e->document_judged = false;
  if (e->error_page_next) {
    e->error_page_next = false;
    // The engine's own page naming the address that was stopped: it was judged already.
    e->document_judged = std::exchange(e->refusal_page_next, false);
  } else {
    e->load_failed = false;
  }
}

gboolean on_delete(GtkWidget*, GdkEvent*, LinuxWindows::Entry* e) {
  if (e->close_handler) {
    platform::Windows::CloseHandler handler = e->close_handler;
    if (!handler(e->label)) return TRUE;  // refused: the window stays
  }
  capture_geometry(e);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEvent*, LinuxWindows::Entry* e) {
  capture_geometry(e);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, LinuxWindows::Entry* e) {
  e->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  e->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  e->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  capture_geometry(e);
  return FALSE;
}

}  // namespace

LinuxWindows::LinuxWindows(platform::MainThread& main_thread, Options options)
    : options_(std::move(options)),
      ipc_(main_thread, [this](WebKitWebView* view) { return label_of(view); }) {
  if (!options_.assets) options_.assets = lookup_embedded_asset;
  contexts_ = std::make_unique<WebContexts>(
      options_.data_dir,
      [this](WebKitURISchemeRequest* r) { serve_app_request(r, options_.assets); },
      [this](WebKitURISchemeRequest* r) { ipc_.handle_scheme_request(r); },
      [this](WebKitDownload* d) { on_download(d); });
  // A compositor that starts or stops changes how the views must draw, the open ones too.
  screen_ = gdk_screen_get_default();
  if (screen_)
    composited_changed_ = g_signal_connect_swapped(
        screen_, "composited-changed", G_CALLBACK(+[](LinuxWindows* self) { self->follow_compositing(); }), this);
}

LinuxWindows::~LinuxWindows() {
  if (composited_changed_) g_signal_handler_disconnect(screen_, composited_changed_);
  on_last_destroyed_ = nullptr;
  std::vector<GtkWidget*> remaining;
  for (auto& [label, e] : windows_) remaining.push_back(e->window);
  for (GtkWidget* w : remaining) gtk_widget_destroy(w);
  windows_.clear();
}

LinuxWindows::Entry& LinuxWindows::get(const std::string& label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) throw platform::WindowError("window not found: " + label);
  return *it->second;
}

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
  if (spec.label.empty()) throw platform::WindowError("a window needs a label");
  if (windows_.count(spec.label)) throw platform::WindowError("a window labelled " + spec.label + " already exists");
  auto entry = std::make_unique<Entry>();
  Entry* e = entry.get();
  e->owner = this;
  e->label = spec.label;
  e->spec = spec;

  // One content manager per web view: a script message then names its web view.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string bridge_key = new_bridge_key();
  add_script(manager, page_api_main_world_script(bridge_key), nullptr);
  add_script(manager, page_api_relay_script(bridge_key), kRelayWorld);
  add_script(manager, page_watch_script(), kRelayWorld);
  for (const std::string& script : spec.init_scripts) add_script(manager, script, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandlerName,
                                                                         kRelayWorld);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, Entry* e) -> gboolean {
                     e->owner->ipc_.handle_script_message(e->view, value, reply);
                     return TRUE;
                   }),
                   e);
  g_signal_connect(manager, (std::string("script-message-received::") + kWatchHandlerName).c_str(),
                   G_CALLBACK(on_watch_report), e);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kWatchHandlerName, kRelayWorld);
  e->alive = g_cancellable_new();

  WebKitWebContext* context = contexts_->for_window(spec.data_store_id, spec.url);
  e->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  g_object_set_data_full(G_OBJECT(e->view), kLabelKey, g_strdup(spec.label.c_str()), g_free);
  WebKitSettings* settings = webkit_settings_new();
  if (!spec.user_agent.empty()) webkit_settings_set_user_agent(settings, spec.user_agent.c_str());
  webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy_for(screen_));
  e->moves_told = enable_navigation_api(settings);
  webkit_web_view_set_settings(e->view, settings);
  g_object_unref(settings);
  webkit_web_view_set_zoom_level(e->view, spec.zoom > 0 ? spec.zoom : 1.0);
  g_signal_connect(e->view, "decide-policy", G_CALLBACK(on_decide_policy), e);
  g_signal_connect(e->view, "create", G_CALLBACK(on_create), e);
  for (const char* signal : {"button-press-event", "button-release-event", "key-press-event", "key-release-event"})
    g_signal_connect(e->view, signal, G_CALLBACK(on_input), e);
  g_signal_connect(e->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), e);
  g_signal_connect(e->view, "load-failed", G_CALLBACK(on_load_failed), e);
  g_signal_connect(e->view, "load-changed", G_CALLBACK(on_load_changed), e);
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
  e->geometry.width = spec.width;
  e->geometry.height = spec.height;
  e->geometry.decorated = spec.decorations;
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
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, Entry* e) { e->owner->forget(e); }), e);

  windows_[spec.label] = std::move(entry);
  e->first_url = spec.url;
  if (spec.document_origin.empty()) webkit_web_view_load_uri(e->view, spec.url.c_str());
  else load_after_document_rule(e);
  if (spec.visible) gtk_widget_show(e->window);
  else lay_out_unshown(window);
}

void LinuxWindows::follow_compositing() {
  const auto policy = acceleration_policy_for(screen_);
  for (auto& [label, e] : windows_)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(e->view), policy);
}

// The rule must be in place before the window's first request.
void LinuxWindows::load_after_document_rule(Entry* e) {
  e->rule_pending = g_cancellable_new();
  compile_document_rule(
      options_.data_dir / "webdata" / "document-rules", e->spec.document_origin, e->rule_pending,
      [e](WebKitUserContentFilter* rule, const std::string& error) {
        if (rule) {
          webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(e->view), rule);
        } else {
          append_log_line("webview: the rule that keeps " + e->label + " on its own site could not be made: " + error);
        }
        g_clear_object(&e->rule_pending);
        webkit_web_view_load_uri(e->view, e->first_url.c_str());
      });
}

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
  std::unique_ptr<Entry> gone = std::move(it->second);
  windows_.erase(it);
  const std::string label = gone->label;
  std::vector<EventHandler> handlers = gone->handlers;
  for (auto& h : handlers) h({label, platform::WindowEventKind::Destroyed});
  if (windows_.empty()) {
    if (options_.window_state) options_.window_state->save();
    if (on_last_destroyed_) on_last_destroyed_();
  }
}

void LinuxWindows::fire(const std::string& label, platform::WindowEventKind kind) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  std::vector<EventHandler> handlers = it->second->handlers;  // a handler may destroy the window
  for (auto& h : handlers) h({label, kind});
}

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
  const auto saved = std::find(e.person_downloads.begin(), e.person_downloads.end(), url_key(url));
  how.saved_document = saved != e.person_downloads.end();
  if (how.saved_document) e.person_downloads.erase(saved);
  how.by_person = how.saved_document || started_by_user(&e, url);
  track_download(download, e.spec.downloads, url, how);
}

bool LinuxWindows::exists(const std::string& label) const { return windows_.count(label) > 0; }

std::vector<std::string> LinuxWindows::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, e] : windows_) out.push_back(label);
  return out;
}

void LinuxWindows::show(const std::string& label) {
  Entry& e = get(label);
  if (e.hidden_at && !gtk_widget_get_visible(e.window)) {
    GtkWindow* window = GTK_WINDOW(e.window);
    gtk_window_resize(window, e.hidden_at->width, e.hidden_at->height);
    if (e.hidden_at->x && e.hidden_at->y) gtk_window_move(window, *e.hidden_at->x, *e.hidden_at->y);
  }
  e.hidden_at.reset();
  gtk_widget_show(e.window);
}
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
  auto place = [&](const std::string& label) {
    GdkWindow* gdk = exists(label) ? gtk_widget_get_window(get(label).window) : nullptr;
    const auto at = std::ranges::find(stacked, gdk);
    return gdk && at != stacked.end() ? at - stacked.begin() : -1;
  };
  std::ranges::stable_sort(labels, {}, place);
  g_list_free_full(stack, g_object_unref);
  return labels;
}
void LinuxWindows::destroy(const std::string& label) { gtk_widget_destroy(get(label).window); }
void LinuxWindows::set_title(const std::string& label, const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(get(label).window), title.c_str());
}
void LinuxWindows::set_zoom(const std::string& label, double zoom) {
  webkit_web_view_set_zoom_level(get(label).view, zoom);
}
void LinuxWindows::eval(const std::string& label, const std::string& script) {
  webkit_web_view_evaluate_javascript(get(label).view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}
void LinuxWindows::eval_with_result(const std::string& label, const std::string& script,
                                    std::function<void(platform::ScriptResult)> done) {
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
          if (char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0)) {
            outcome.text = json;
            g_free(json);
          }
          g_object_unref(value);
        } else {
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
  const Entry& e = get(label);
  return e.load_failed || e.recovery.page_gone();
}
void LinuxWindows::load(const std::string& label, const std::string& url) {
  Entry& e = get(label);
  if (e.rule_pending) e.first_url = url;
  else load_own(&e, url);
}

void LinuxWindows::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  // Through the relay's world: the page never sees the delivery.
  const std::string script = page_api_event_script(event, payload);
  webkit_web_view_evaluate_javascript(get(label).view, script.c_str(), -1, kRelayWorld, nullptr, nullptr,
                                      nullptr, nullptr);
}
void LinuxWindows::emit_all(const std::string& event, const Json& payload) {
  for (const std::string& label : labels()) emit_to(label, event, payload);
}

void LinuxWindows::on_close_requested(const std::string& label, CloseHandler handler) {
  get(label).close_handler = std::move(handler);
}
void LinuxWindows::on_event(const std::string& label, EventHandler handler) {
  get(label).handlers.push_back(std::move(handler));
}

}  // namespace orlenta::linux_platform
