#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/json.h"

namespace orlenta::platform {

// A window operation that failed; the text is the platform's description.
struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DownloadEvents;   // see downloads.h
struct DropEvent;        // see file_drop.h

// What a new window request from a page carries.
struct NewWindowRequest {
  std::string url;
  // A person's click or key asked for it (as NavigationRequest::user_action).
  bool user_action = false;
};

// A navigation of a window's web view, asked before it goes ahead.
struct NavigationRequest {
  std::string url;
  // The window's own new document (its main frame), not a frame inside it.
  bool top_level = false;
  // No page has been shown in the window before this one.
  bool first_page = false;
  // A person's click on a link or form (or its key) started it, not a page's script alone:
  // the click landed on the very link, or the key went to the document that started it, and
  // no other navigation has been counted for that press.
  bool user_action = false;
  // The window's own document started it (or the application did: its loads and reloads, a
  // page process that ended and loads again). For a frame: the window's document sent the
  // frame there. Not set for what a frame does to the whole window.
  bool by_page = false;
};

// Everything needed to build one window with its web view.
struct WindowSpec {
  std::string label;
  // "app://localhost/<path>" for the embedded pages, or a remote address.
  std::string url;
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool centered = false;
  bool visible = true;
  std::string icon_png;  // path of a PNG; empty: the application's default icon
  std::string user_agent;  // empty: the web view's own
  // Website data store: none is the application's default store; otherwise the
  // per-account store named by this identifier (its folder lives in the data folder).
  std::optional<std::string> data_store_id;
  double zoom = 1.0;
  // Top-frame scripts run at document start of every load, in this order.
  std::vector<std::string> init_scripts;
  // Answers false to refuse a navigation: asked for every frame's navigation, then again
  // (top_level) when the main frame's new document answers, before it shows. A navigation the
  // window's own document starts is known to be the window's: one to a document without an
  // answer of its own (about:blank, about:srcdoc) is asked about as top_level at once. Any
  // other navigation to such a document is asked about (not top_level) once the page has told
  // whether it sent one of its frames there, since the engine would show it at once. Should
  // such a document show in the window all the same, it is asked about then; refused, the
  // window loads its own `url` again.
  std::function<bool(const NavigationRequest&)> navigation_filter;
  // When set, the only origin whose http(s) pages may become the window's document: a
  // navigation of the whole window to any other http(s) address is stopped before its
  // request is made, and put to `navigation_filter` (top_level) only to be told of it; a
  // page that keeps trying is told of at most once in ten seconds unless a person started it.
  // A first page stopped so leaves the engine's error page, and its load counts as failed.
  std::string document_origin;
  // Links with a target, forms with one and scripts' window.open: no window is ever made.
  // One that no person asked for is told of at most once in ten seconds.
  std::function<void(const NewWindowRequest&)> on_new_window;
  std::shared_ptr<DownloadEvents> downloads;
  // File drops on the web view; the page's own drop handling is suppressed when set.
  std::function<void(const DropEvent&)> on_drop;
};

enum class WindowEventKind { CloseRequested, Focused, Unfocused, Destroyed };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
};

// The outcome of a script run in a page: the JSON text of its completion value ("" for
// undefined), or the error's text.
struct ScriptResult {
  bool ok = false;
  std::string text;
};

// The window registry and the operations the system performs on windows.
// All calls on the main thread. Operations on an unknown label throw WindowError
// unless noted.
class Windows {
 public:
  virtual ~Windows() = default;

  // Builds and registers the window; throws WindowError.
  virtual void create(const WindowSpec& spec) = 0;
  virtual bool exists(const std::string& label) const = 0;
  // Every registered label (no defined order).
  virtual std::vector<std::string> labels() const = 0;

  virtual void show(const std::string& label) = 0;
  virtual void hide(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  virtual void focus(const std::string& label) = 0;
  // Shown and not minimized.
  virtual bool is_visible(const std::string& label) const = 0;
  virtual bool is_minimized(const std::string& label) const = 0;
  // Whether the window has keyboard focus.
  virtual bool has_focus(const std::string& label) const = 0;
  // The given windows in the order the desktop stacks them, bottom first; those it does not
  // report (hidden, or a desktop that cannot tell) come first, in the order given.
  virtual std::vector<std::string> stacking_order(std::vector<std::string> labels) const { return labels; }
  // Destroys the window without a close request.
  virtual void destroy(const std::string& label) = 0;
  virtual void set_title(const std::string& label, const std::string& title) = 0;
  virtual void set_zoom(const std::string& label, double zoom) = 0;
  // Runs a script in the window's page; the result is ignored.
  virtual void eval(const std::string& label, const std::string& script) = 0;
  // Runs a script in the window's page and hands `done` the outcome on the main thread,
  // once the script has run; an unknown window throws.
  virtual void eval_with_result(const std::string& label, const std::string& script,
                                std::function<void(ScriptResult)> done) {
    throw WindowError("scripts with results are not available here");
  }
  // The web view's width in logical pixels; 0 when it cannot be read.
  virtual double inner_width(const std::string& label) const { return 0; }
  // The address the web view shows now.
  virtual std::string url(const std::string& label) const = 0;
  // Whether the web view's last load failed (it shows the engine's error page then);
  // a load that was cancelled or replaced by another is not a failure, unless no page had
  // been shown before it. So is a page whose process ended and that has not loaded again:
  // it shows nothing and runs no script.
  virtual bool last_load_failed(const std::string& label) const = 0;
  // Loads the address in the web view, as a new navigation.
  virtual void load(const std::string& label, const std::string& url) = 0;

  // Sends an event to the pages' `event.listen` subscribers of one window, or of all.
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
  virtual void emit_all(const std::string& event, const Json& payload) = 0;

  // Window events: a close-request handler answers false to refuse the close.
  using CloseHandler = std::function<bool(const std::string& label)>;
  using EventHandler = std::function<void(const WindowEvent&)>;
  virtual void on_close_requested(const std::string& label, CloseHandler handler) = 0;
  virtual void on_event(const std::string& label, EventHandler handler) = 0;

  // The folder that keeps the windows' sizes and positions is being deleted: nothing of
  // them is saved from here on, so none of it comes back.
  virtual void forget_saved_state() {}

  // Lets go of the website data store `store_id` (see WindowSpec::data_store_id), whose
  // windows are gone: once the engine is done with its folder, `released` runs on the main
  // thread, and the folder can be removed for good. A store that no window opened this run
  // is released at once. Another window of the store opens it afresh.
  virtual void release_data_store(const std::string& store_id, std::function<void()> released) { released(); }
};

}  // namespace orlenta::platform
