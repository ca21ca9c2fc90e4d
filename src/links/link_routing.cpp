#include "links/link_routing.h"

#include "core/app.h"
#include "downloads/data_file.h"
#include "links/pending_links.h"
#include "links/whatsapp_link.h"
#include "lock/lock_guard.h"
#include "lock/lock_window.h"
#include "log/diagnostic_log.h"
#include "updates/update_triggers.h"
#include "util/ignoring_errors.h"
#include "util/url.h"
#include "util/url_scheme.h"
#include "windows/active_label.h"
#include "windows/window_behaviour.h"

namespace orlenta {
namespace {

// Fixed text: a link never becomes part of a script; the page fetches the links itself.
const std::string& open_links_event_script() {
  static const std::string script = "if (location.origin === '" + std::string(kWebClientOrigin) +
                                    "') window.dispatchEvent(new Event('orlenta-open-links'));";
  return script;
}

bool is_web_scheme(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// Longer addresses are never parsed: none of the web client's own is, and parsing one on the
// main thread costs a second per 50 MB.
constexpr std::size_t kLongestParsedAddress = std::size_t{1} << 20;

std::optional<Url> parse_bounded(const std::string& text) {
  if (text.size() > kLongestParsedAddress) return std::nullopt;
  return Url::parse(text);
}

// A data: document names no one who made it. One that a person's click brought is a file
// the web client hands over, which the downloads save instead of showing.
bool accepts_data_file(App& app, const platform::NavigationRequest& request) {
  if (!request.user_action || !is_unlocked(app)) return false;
  if (request.url.size() <= kMaxDataFileAddressBytes) return true;
  refuse_large_data_file(app);
  return false;
}

void open_in_browser(App& app, const Url& url) {
  if (!app.platform.workspace.open_url(url.href()))
    append_log_line("links: could not open the default browser");
}

// Only a person's own click or key, on an unlocked application, reaches the browser: a page
// could otherwise open sites at will, also while the windows are hidden by the lock.
void open_in_browser_if_asked(App& app, const Url& url, bool user_action) {
  if (!is_unlocked(app)) append_log_line("links: a page's link to another site was refused while locked");
  else if (!user_action) append_log_line("links: a page's move to another site was refused; no click of the user started it");
  else open_in_browser(app, url);
}

// Queues the links under `label`, reveals the window (or the lock window) and announces.
void deliver(App& app, const std::string& label, const std::vector<std::string>& links) {
  for (const auto& link : links) app.pending_links->push(label, link);
  if (is_unlocked(app)) bring_window_to_front(app, label);
  else show_lock_window(app);
  dispatch_open_links_event(app, label);
}

// The window that opened links go to: the active one, or the one show_primary_window
// would pick when the active label names no window (its account was removed).
std::string label_for_opened_links(App& app) {
  const std::string active = app.active_label ? app.active_label->get() : "wa-default";
  if (app.platform.windows.exists(active)) return active;
  return primary_account_window(app).value_or(active);
}

void open_links(App& app, const std::vector<std::string>& urls) {
  std::vector<std::string> links;
  for (const auto& text : urls) {
    auto url = Url::parse(text);
    if (url && is_whatsapp_link(*url)) links.push_back(url->href());
  }
  if (links.empty()) return;
  deliver(app, label_for_opened_links(app), links);
}

}  // namespace

bool navigation_filter(App& app, const platform::NavigationRequest& request) {
  // Decided on the scheme alone where it suffices: a data: address may be hundreds of MB.
  const std::string scheme = url_scheme(request.url);
  if (!request.top_level) {
    // Frames may hold anything but local files. An about: page shows at once, before it can
    // be told from a frame's move of the whole window there: it goes ahead only where the
    // page itself sent its frame.
    if (scheme == "file") return false;
    return scheme != "about" || request.first_page || request.by_page;
  }
  if (scheme == "data") return accepts_data_file(app, request);
  // The window's own document: only the web client's origin, its http(s) pages and the
  // blob: pages it made itself. Everything else there would be another party's page inside
  // a trusted window (a frame can take the window to a blob: or data: page of its own).
  auto url = parse_bounded(request.url);
  // Even there, a frame's move leaves the page as it was (a reload would lose what the user
  // was typing, a chat link would type a frame's text), unless the user's press on it asked.
  if (url && url->origin() == kWebClientOrigin)
    return request.first_page || request.by_page || request.user_action;
  if (request.first_page && (request.url.empty() || request.url == "about:blank")) return true;
  if (url && is_web_scheme(*url)) open_in_browser_if_asked(app, *url, request.user_action);
  return false;
}

void on_new_window(App& app, const std::string& label, const platform::NewWindowRequest& request) {
  auto url = parse_bounded(request.url);
  if (!url) return;
  if (is_whatsapp_link(*url)) {
    // A page's script alone queues nothing: one person's click opens one link.
    if (request.user_action) deliver(app, label, {url->href()});
  } else if (is_web_scheme(*url)) {
    open_in_browser_if_asked(app, *url, request.user_action);
  }
}

void on_run_event(App& app, const RunEvent& event) {
  switch (event.kind) {
    case RunEvent::Kind::Resumed:
      trigger_update_check(app);
      break;
    case RunEvent::Kind::Reopen:
      trigger_update_check(app);
      if (!event.has_visible_windows) show_primary_window(app);
      break;
    case RunEvent::Kind::Opened:
      open_links(app, event.urls);
      break;
  }
}

void connect_run_events(App& app) {
  auto& application = app.platform.application;
  application.on_opened_urls([&app](const std::vector<std::string>& urls) {
    on_run_event(app, {RunEvent::Kind::Opened, urls});
  });
  application.on_resume([&app] { on_run_event(app, {RunEvent::Kind::Resumed, {}}); });
  application.on_reopen([&app] {
    auto& windows = app.platform.windows;
    bool visible = false;
    for (const auto& label : windows.labels())
      ignoring_errors([&] { visible = visible || (windows.is_visible(label) && !windows.is_minimized(label)); });
    on_run_event(app, {RunEvent::Kind::Reopen, {}, visible});
  });
}

void dispatch_open_links_event(App& app, const std::string& label) {
  if (!is_unlocked(app)) return;
  auto& windows = app.platform.windows;
  if (!windows.exists(label)) return;
  ignoring_errors([&] { windows.eval(label, open_links_event_script()); });
}

void flush_pending_links(App& app) {
  if (!app.pending_links) return;
  for (const auto& label : app.pending_links->labels()) {
    bring_window_to_front(app, label);
    dispatch_open_links_event(app, label);
  }
}

}  // namespace orlenta
