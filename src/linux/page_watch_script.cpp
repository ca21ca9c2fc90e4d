/*
 * Holds the watch script as a raw string literal that runs in the page and posts one-key JSON
 * messages, and parses those messages back into PageWatchReport values on the native side. The
 * parser refuses anything over a size bound, anything that is not an object with exactly one
 * string member, and any unknown kind. Traverse and focus values are checked further.
 * new_window_key cuts an address at its first query or fragment mark before taking its url_key,
 * matching the script's windowKey.
 */
#include "linux/page_watch_script.h"

#include <charconv>

#include "util/json.h"
#include "util/url_scheme.h"

namespace orlenta::linux_platform {
namespace {

// Runs in the relay's isolated world, in the top frame only: the page's scripts cannot reach
// it, and it sees the page's own events only (a frame's events stay in the frame). Its
// addresses are the native side's url_key: the whole address up to 4096 characters, else its
// start, its length and its end.
constexpr std::string_view kWatch = R"JS((function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var watch = handlers && handlers.orlentaWatch;
  if (!watch) return;
  function tell(kind, value) {
    var message = {};
    message[kind] = value;
    watch.postMessage(JSON.stringify(message));
  }
  function key(address) {
    address = String(address);
    if (address.length <= 4096) return address;
    return address.slice(0, 2016) + "\n" + address.length + "\n" + address.slice(address.length - 2016);
  }
  function windowKey(address) { return key(String(address).split(/[?#]/, 1)[0]); }

  // The page's own moves of the whole window, before the engine asks about them.
  if (window.navigation) {
    navigation.addEventListener("navigate", function (event) {
      if (event.isTrusted && !event.destination.sameDocument && event.navigationType !== "traverse")
        tell("page", key(event.destination.url));
    });
  }

  // New windows the page may open: any link or form it activates (whether one opens a new
  // window is only settled after this, by its target or by the page's own scripts, which send
  // links to other sites to a new window).
  window.addEventListener("click", function (event) {
    var node = event.target;
    var link = node && node.closest ? node.closest("a[href], area[href]") : null;
    if (link) tell("opens", windowKey(link.href));
  }, true);
  window.addEventListener("submit", function (event) {
    var form = event.target, by = event.submitter;
    tell("opens", windowKey(by && by.hasAttribute("formaction") ? by.formAction : form.action));
  }, true);
  // The page API script tells of the page's window.open and of its steps through history
  // through the relay.
  window.__orlentaOpening = function (address) { tell("opens_script", windowKey(address)); };
  window.__orlentaStepping = function (steps) { tell("traverse", String(steps)); };

  // Where the page sends its own frames: an about: page, which the engine shows at once, or a
  // document whose answer may be a file the page saves. (A frame's own frames are not here:
  // they are in the frame's document.)
  function frameSent(frame) {
    var to = frame.tagName === "IFRAME" && frame.hasAttribute("srcdoc") ? "about:srcdoc"
        : frame.getAttribute("src") ? frame.src : "about:blank";
    tell("frame", key(to));
  }
  function isFrame(node) { return node.nodeType === 1 && (node.tagName === "IFRAME" || node.tagName === "FRAME"); }
  new MutationObserver(function (records) {
    records.forEach(function (record) {
      if (record.type === "attributes") {
        if (isFrame(record.target)) frameSent(record.target);
        return;
      }
      record.addedNodes.forEach(function (node) {
        if (isFrame(node)) frameSent(node);
        else if (node.nodeType === 1) node.querySelectorAll("iframe, frame").forEach(frameSent);
      });
    });
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["src", "srcdoc"] });

  // Where the focus is: in the page, or in one of its frames (whose keys are its own).
  var inFrame = false;
  function focusInFrame() {
    var active = document.activeElement;
    return !!active && /^(IFRAME|FRAME|OBJECT|EMBED)$/.test(active.tagName);
  }
  // The native side asks as a key goes down.
  window.__orlentaFocusInFrame = function () { return inFrame = focusInFrame(); };
  function focusNow() {
    var now = focusInFrame();
    if (now === inFrame) return;
    inFrame = now;
    tell("focus", now ? "frame" : "page");
  }
  window.addEventListener("blur", function () { setTimeout(focusNow, 0); }, true);
  window.addEventListener("focus", focusNow, true);
})();
)JS";

// A report carries one address key (at most url_key's length) or a focus.
constexpr std::size_t kLongestReport = 2 * kUrlKeyWhole;

}  // namespace

std::string page_watch_script() { return std::string(kWatch); }

std::optional<PageWatchReport> read_page_watch_report(std::string_view text) {
  // The size is checked before parsing, so an oversized message costs no JSON work.
  if (text.size() > kLongestReport) return std::nullopt;
  // Parsing is asked not to throw; whatever it returns must still pass the single-member object
  // check below.
  const Json message = Json::parse(text, nullptr, false);
  // The script always builds its message with one key, so an empty object or an extra member is
  // refused.
  if (!message.is_object() || message.size() != 1) return std::nullopt;
  const std::string& name = message.begin().key();
  const Json& value = message.begin().value();
  if (!value.is_string()) return std::nullopt;
  const auto& text_value = value.get_ref<const std::string&>();
  using Kind = PageWatchReport::Kind;
  // Traverse and focus are handled first because their values are not address keys.
  if (name == "traverse") {
    // How far the step goes, as history.go counts: within the engine's own bound of history.
    int steps = 0;
    const auto* end = text_value.data() + text_value.size();
    // from_chars takes a leading minus but no plus or spaces, and at != end refuses trailing text:
    // "-2" gives -2, while "+2", "2x", "", "0" and "1001" are all refused.
    const auto [at, error] = std::from_chars(text_value.data(), end, steps);
    if (error != std::errc() || at != end || steps == 0 || steps < -kMostHistorySteps || steps > kMostHistorySteps)
      return std::nullopt;
    return PageWatchReport{Kind::Traverse, {}, false, steps};
  }
  if (name == "focus") {
    // Only the two words that the script's focusNow sends are accepted, and in_frame comes from
    // which word it was.
    if (text_value != "frame" && text_value != "page") return std::nullopt;
    return PageWatchReport{Kind::Focus, {}, text_value == "frame"};
  }
  // The remaining kinds all carry an address key, taken as given; its length is bounded only by
  // the size check above.
  static const std::pair<const char*, Kind> kinds[] = {
      {"page", Kind::Page}, {"opens", Kind::Opens}, {"opens_script", Kind::OpensScript}, {"frame", Kind::Frame}};
  for (const auto& [kind_name, kind] : kinds)
    if (name == kind_name) return PageWatchReport{kind, text_value};
  // An unknown name gives no report rather than an error.
  return std::nullopt;
}

std::string new_window_key(std::string_view address) {
  // find_first_of gives npos when neither mark occurs, and substr(0, npos) keeps the whole
  // address: "a/b?x#y" gives the key of "a/b".
  return url_key(address.substr(0, address.find_first_of("?#")));
}

}  // namespace orlenta::linux_platform
