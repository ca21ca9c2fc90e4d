#include "linux/web_view_navigation.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "log/diagnostic_log.h"
#include "linux/document_rule.h"
#include "linux/held_navigation.h"
#include "linux/navigation_starter.h"
#include "linux/page_api_script.h"
#include "linux/page_watch_script.h"
#include "linux/person_press.h"
#include "linux/window_entry.h"
#include "platform/downloads.h"
#include "util/url_scheme.h"

namespace orlenta::linux_platform {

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

void load_own(LinuxWindows::Entry* e, const std::string& url) {
  e->own_loads.add(url_key(url), std::chrono::steady_clock::now());
  webkit_web_view_load_uri(e->view, url.c_str());
}

bool started_by_user(LinuxWindows::Entry* e, const std::string& url) {
  return e->trust.take_user_action(url_key(url), std::chrono::steady_clock::now());
}

namespace {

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

// Asks the page where its focus is as key press `press` goes down: the question reaches the
// page before the key does, and its answer comes back before anything the key starts.
void ask_where_the_focus_is(LinuxWindows::Entry* e, std::uint64_t press) {
  struct Asked {
    LinuxWindows::Entry* e;
    std::uint64_t press;
  };
  webkit_web_view_evaluate_javascript(
      e->view, kFocusQuestion, -1, kRelayWorld, nullptr, e->alive,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (!value) return;  // the window went, or the page had no answer: what it told before stands
        if (jsc_value_is_boolean(value)) asked->e->press.focus_found(asked->press, jsc_value_to_boolean(value));
        g_object_unref(value);
      },
      new Asked{e, press});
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
      if (const auto press = e->press.key_pressed(event->key.time, event->key.hardware_keycode,
                                                  is_activating_key(event->key.keyval), now))
        ask_where_the_focus_is(e, *press);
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

// The url_key of the window's history entry `steps` away from where it stands, if there is one.
std::optional<std::string> history_entry_key(LinuxWindows::Entry* e, int steps) {
  WebKitBackForwardListItem* entry =
      webkit_back_forward_list_get_nth_item(webkit_web_view_get_back_forward_list(e->view), steps);
  const char* address = entry ? webkit_back_forward_list_item_get_uri(entry) : nullptr;
  if (!address) return std::nullopt;
  return url_key(address);
}

// The page steps through the window's history: told before the engine asks, when the history
// still stands where the page is, so the entry it steps to is known by its address.
void note_page_step(LinuxWindows::Entry* e, int steps, std::chrono::steady_clock::time_point now) {
  if (const auto key = history_entry_key(e, steps)) e->page_traversals.add(*key, now);
}

// The page sent one of its own frames to an address: an about: page shows at once and is judged
// then; a document of the page's own site is followed to its answer.
void note_frame_sent(LinuxWindows::Entry* e, const std::string& key, std::chrono::steady_clock::time_point now) {
  if (url_scheme(key) == "about") {
    e->frame_sends.add(key, now);
    return;
  }
  const std::string& own_site = e->spec.document_origin;
  if (!own_site.empty() && key.starts_with(own_site) && key.size() > own_site.size() && key[own_site.size()] == '/')
    e->page_frames.page_sent(key, now);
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
    case Kind::Frame: note_frame_sent(e, report->key, now); break;
    case Kind::Traverse: note_page_step(e, report->steps, now); break;
    case Kind::Focus: e->press.focus_moved(report->in_frame); break;
  }
}

// Who started the window's own navigation under way (see NavigationTrust); a person's press
// counts for one decision.
NavigationTrust::Starter window_starter(LinuxWindows::Entry* e, const std::string& url) {
  window_navigation_under_way(e, url_key(url), std::chrono::steady_clock::now());
  return *e->trust.take_window();
}

bool allows_document(LinuxWindows::Entry* e, const std::string& url, NavigationTrust::Starter starter) {
  e->document_judged = true;
  return e->spec.navigation_filter(
      platform::NavigationRequest{url, true, !e->committed, starter.user_action, starter.by_page});
}

// Whether a document a frame turned into is a file the engine saves rather than shows.
bool becomes_file(WebKitResponsePolicyDecision* decision, WebKitURIResponse* response) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!disposition) return false;
  while (g_ascii_isspace(*disposition)) ++disposition;
  return g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// A navigation's policy cannot tell a frame from the page itself; the response of the
// main frame's document can, before anything of it shows.
gboolean on_response_policy(WebKitPolicyDecision* decision, LinuxWindows::Entry* e) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
  const std::string url = uri ? uri : "";
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
    // A frame's own document that is a file: the download tells whose frame it was.
    if (uri && becomes_file(response_decision, response)) {
      const auto now = std::chrono::steady_clock::now();
      const std::string key = url_key(url);
      (e->page_frames.take_answered(key, now) ? e->page_frame_files : e->frame_files).add(key, now);
    }
    return FALSE;
  }
  const auto starter = window_starter(e, url);
  if (e->spec.navigation_filter && !allows_document(e, url, starter)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A file the page itself made is saved, never shown in place of the page.
  const auto& downloads = e->spec.downloads;
  if (uri && downloads && downloads->save_instead_of_showing && downloads->save_instead_of_showing(url)) {
    if (starter.user_action) {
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
  if (!allows_document(e, url, window_starter(e, url))) load_own(e, e->spec.url);
}

// Whether what no person asked for may be told again: a page that keeps trying is heard at
// most once in ten seconds.
bool heard_again(std::optional<std::chrono::steady_clock::time_point>& last_told) {
  const auto now = std::chrono::steady_clock::now();
  if (last_told && now - *last_told < std::chrono::seconds(10)) return false;
  last_told = now;
  return true;
}

// A new window no person asked for opens nothing, and only its refusal is logged.
void tell_of_new_window(LinuxWindows::Entry* e, std::string url, bool user_action) {
  if (!e->spec.on_new_window) return;
  if (!user_action && !heard_again(e->last_unasked_window)) return;
  e->spec.on_new_window(platform::NewWindowRequest{std::move(url), user_action});
}

// Whether a step through history may be the window's own: the engine has moved the window's
// history to the step's entry when it asks, and a frame's step goes to an address of the frame.
bool may_step_the_window(LinuxWindows::Entry* e, const std::string& key) {
  return history_entry_key(e, 0) == key;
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
    tell_of_new_window(e, std::move(url), user_action);
    return TRUE;
  }
  const std::string key = url_key(url);
  const bool page_moves = e->page_moves.take(key, now);
  const bool steps = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
  const bool by_page = page_moves || page_stepped_to(e, key, steps, now) || started_by_window(e, key, now);
  const bool user_action =
      is_user_action(action) &&
      take_press(e, action, page_moves ? PersonPress::Starter::Page : PersonPress::Starter::Unknown);
  e->trust.decided(key, {by_page, user_action}, now);
  // A step through the window's history that its page did not take leaves the page as it is
  // (the engine tells of such a step in the page whoever took it, so only the page's own
  // history calls count).
  if (steps && !by_page && may_step_the_window(e, key)) {
    hold_until_page_told(e, decision, [e, key, user_action] {
      return let_held_step_go(e, key, user_action, std::chrono::steady_clock::now());
    });
    return TRUE;
  }
  if (!e->spec.navigation_filter) return FALSE;
  // Known to be the window's own move, one to a page that shows at once is judged as the
  // window's document now.
  const bool shows_at_once = url_scheme(url) == "about";
  platform::NavigationRequest asked{std::move(url), page_moves && shows_at_once, !e->committed, user_action, by_page};
  if (shows_at_once && e->committed && !by_page) {
    hold_until_page_told(e, decision, [e, asked]() mutable {
      asked.by_page = e->frame_sends.take(url_key(asked.url), std::chrono::steady_clock::now());
      return e->spec.navigation_filter(asked);
    });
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
  tell_of_new_window(e, std::move(url), user_action);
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
// is told (it may hand the address to the browser), unless no person asked and the page was
// heard from lately.
void tell_of_stopped_document(LinuxWindows::Entry* e, const std::string& url) {
  if (!e->spec.navigation_filter) return;
  const auto starter = window_starter(e, url);
  if (!starter.user_action && !heard_again(e->last_unasked_refusal)) return;
  e->spec.navigation_filter(platform::NavigationRequest{url, true, !e->committed, starter.user_action, starter.by_page});
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, LinuxWindows::Entry* e) {
  // An address the engine cannot show (mailto:, ftp:, a scheme of its own, view-source:)
  // leaves the page that was there as it was: no error page in its place, nothing to reload.
  const std::string scheme = url_scheme(uri ? uri : "");
  if (e->committed && scheme != "http" && scheme != "https") {
    e->trust.window_ended();
    return TRUE;
  }
  if (is_blocked_by_document_rule(error)) {
    tell_of_stopped_document(e, uri ? uri : "");
    if (e->committed) {  // the page that was there stays, and no error page replaces it
      e->trust.window_ended();
      return TRUE;
    }
    // Nothing has shown yet: the engine's page about it does, and a reload tries again.
    e->load_failed = e->error_page_next = e->refusal_page_next = true;
    append_log_line("webview: the page of " + e->label + " was sent to another site");
    return FALSE;
  }
  // An interrupted load leaves the page that was there, but the first one leaves nothing
  // (a response the engine cannot show, such as a proxy's refusal, ends it that way).
  const bool interrupted = is_interruption(error);
  if (interrupted && e->committed) {
    e->trust.window_ended();
    return FALSE;
  }
  // A move that none of the window's own started (a frame's) and that failed before an answer
  // could refuse it leaves the page that was there, as a refused one does: no error page, whose
  // reload would lose what the user was typing, and nothing trusted after it.
  if (e->committed && !window_navigation_was_own(e, url_key(uri ? uri : ""), std::chrono::steady_clock::now())) {
    e->trust.window_ended();
    if (heard_again(e->last_unasked_refusal))
      append_log_line("webview: a move of " + e->label + " that its page did not start did not load (" +
                      error->message + "); the page stays");
    return TRUE;
  }
  e->load_failed = true;
  e->error_page_next = !interrupted;  // the engine shows its error page for the others
  append_log_line("webview: the page of " + e->label + " did not load: " + error->message);
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, LinuxWindows::Entry* e) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    judge_committed_document(e);
    e->error_page_loading = false;
    e->trust.window_ended();
    e->document_judged = false;  // the next document is judged anew
    e->committed = true;
    e->press.focus_moved(false);  // a new document has the focus itself
  }
  if (event != WEBKIT_LOAD_STARTED) return;
  e->recovery.page_load_started();
  e->document_judged = false;
  // The engine's page about the failed navigation keeps its starter: its own document, which
  // starts loading after this, is not the window's new navigation.
  e->error_page_loading = std::exchange(e->error_page_next, false);
  if (e->error_page_loading) {
    // The engine's own page naming the address that was stopped: it was judged already.
    e->document_judged = std::exchange(e->refusal_page_next, false);
  } else {
    e->load_failed = false;
  }
}

// The window's own document starts loading: only here does the engine name the address the
// window itself goes to (the view's address is still the old page's when its load starts).
// Any other request may be a frame's document that the page sent there.
void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                              LinuxWindows::Entry* e) {
  const char* uri = webkit_uri_request_get_uri(request);
  const auto now = std::chrono::steady_clock::now();
  if (resource != webkit_web_view_get_main_resource(view)) {
    if (uri) e->page_frames.request_started(resource, url_key(uri), now);
    return;
  }
  if (!e->error_page_next && !e->error_page_loading) e->trust.window_started(url_key(uri ? uri : ""), now);
}

}  // namespace

void watch_page_reports(WebKitUserContentManager* manager, LinuxWindows::Entry* e) {
  g_signal_connect(manager, (std::string("script-message-received::") + kWatchHandlerName).c_str(),
                   G_CALLBACK(on_watch_report), e);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kWatchHandlerName, kRelayWorld);
}

void watch_navigation(LinuxWindows::Entry* e) {
  g_signal_connect(e->view, "decide-policy", G_CALLBACK(on_decide_policy), e);
  g_signal_connect(e->view, "create", G_CALLBACK(on_create), e);
  for (const char* signal : {"button-press-event", "button-release-event", "key-press-event", "key-release-event"})
    g_signal_connect(e->view, signal, G_CALLBACK(on_input), e);
  g_signal_connect(e->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), e);
  g_signal_connect(e->view, "load-failed", G_CALLBACK(on_load_failed), e);
  g_signal_connect(e->view, "load-changed", G_CALLBACK(on_load_changed), e);
  g_signal_connect(e->view, "resource-load-started", G_CALLBACK(on_resource_load_started), e);
}

}  // namespace orlenta::linux_platform
