#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orlenta::linux_platform {

// The script that tells the native side, from the page API's isolated world in the top frame,
// what the window's own page starts, so that a frame's doing is told from the page's:
// - "page": the page moves the whole window to the address (the engine's navigate event,
//   which it fires in the page only for navigations that the page itself or a document of
//   its origin started, never for a frame of another origin);
// - "opens": the page may open a new window there (a link or form it activates);
//   "opens_script": its script's window.open (told by the page API script);
// - "frame": the page sends one of its own frames to the address (its src or srcdoc);
// - "traverse": the page's script steps through the window's history, this many steps (told
//   by the page API script; the engine's navigate event tells of any frame's steps alike);
// - "focus": the focus moved into one of its frames ("frame") or back to it ("page").
// Addresses come as the url_key of the address, for "opens" of the address without its
// query and fragment (see new_window_key).
std::string page_watch_script();

// Answers, in the watch script's world, whether the focus is in one of the page's frames.
inline constexpr const char* kFocusQuestion = "window.__orlentaFocusInFrame ? window.__orlentaFocusInFrame() : null";

// The script message handler the watch script posts to, in the relay's world only.
inline constexpr const char* kWatchHandlerName = "orlentaWatch";

struct PageWatchReport {
  enum class Kind { Page, Opens, OpensScript, Frame, Traverse, Focus };
  Kind kind;
  std::string key;     // all but Traverse and Focus
  bool in_frame = false;  // Focus
  int steps = 0;          // Traverse: as history.go counts them
};
// The engine keeps at most this many entries of a window's history.
inline constexpr int kMostHistorySteps = 1000;
// Reads one report; none for anything else.
std::optional<PageWatchReport> read_page_watch_report(std::string_view text);

// The key a new window's address is known by: the url_key of the address up to its query or
// fragment (a form's own address is all that its submitter can tell before the engine asks).
std::string new_window_key(std::string_view address);

}  // namespace orlenta::linux_platform
