#pragma once
// The record of one window: its GTK window and web view, what the window operations keep of
// it, and what its view's navigation policy remembers. The Linux layer's own: nothing above
// it includes this.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "linux/linux_windows.h"
#include "linux/navigation_trust.h"
#include "linux/page_frame_documents.h"
#include "linux/page_notes.h"
#include "linux/page_process_recovery.h"
#include "linux/person_press.h"
#include "linux/window_state.h"
#include "platform/windows.h"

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
  // The last load failed; the engine's error page for it comes next (its start keeps the flag),
  // then loads until it shows: it keeps the failed navigation's starter all along.
  bool load_failed = false, error_page_next = false, error_page_loading = false;
  bool committed = false;  // a page has been shown at least once
  bool document_judged = false;  // the filter has seen the main frame's loading document
  // The engine's page about a first document the rule stopped comes next: not judged again.
  bool refusal_page_next = false;
  // Who started the navigations the engine asked about, and the window's own under way.
  NavigationTrust trust;
  PersonPress press;
  // What the window's own page told it starts (see page_watch_script.h), until the engine
  // asks: its moves of the whole window, the windows it opens (by link or form, and by
  // script), its own frames sent to an about: page, and the entries of the window's history
  // it steps to.
  PageNotes page_moves{std::chrono::seconds(2), 8}, page_windows{std::chrono::seconds(2), 8},
      script_windows{std::chrono::seconds(2), 8}, frame_sends{std::chrono::seconds(2), 16},
      page_traversals{std::chrono::seconds(2), 4};
  // Addresses the application loads in the window itself.
  PageNotes own_loads{std::chrono::seconds(10), 4};
  bool moves_told = false;    // the engine tells of the page's own moves (its navigation API is on)
  // Cancelled when the window goes: a decision still waiting for the page ends with it.
  GCancellable* alive = nullptr;
  // Keys of a person's documents that the engine was told to save instead of showing.
  std::deque<std::string> person_downloads;
  // The documents the page sent its own frames to, at its own site.
  PageFrameDocuments page_frames;
  // Frames' own documents that turned out to be files, the engine saves them: those the page
  // sent its frames to, and any other frame's.
  PageNotes page_frame_files{std::chrono::seconds(10), 8}, frame_files{std::chrono::seconds(10), 8};
  // When the filter was last told of a stopped document that no person asked for.
  std::optional<std::chrono::steady_clock::time_point> last_unasked_refusal;
  // When the owner was last told of a new window that no person asked for.
  std::optional<std::chrono::steady_clock::time_point> last_unasked_window;
  // While the document rule is being made: the first load waits for it.
  GCancellable* rule_pending = nullptr;
  std::string first_url;
  WindowGeometry geometry;  // the last normal (not maximized) size and position
  // Where hide() found the window: a window manager may place a window anew when it is
  // mapped again, so show() puts it back there.
  std::optional<WindowGeometry> hidden_at;
  PageProcessRecovery recovery;
};

}  // namespace orlenta::linux_platform
