/*
 * Reloads a web view after its page process ends, keeping reloads at least kSpacing apart by
 * scheduling a single GLib timeout when the last reload was too recent. A page load that starts
 * for any reason cancels that timeout.
 */
#include "linux/page_process_recovery.h"

#include <utility>

namespace orlenta::linux_platform {

PageProcessRecovery::~PageProcessRecovery() {
  if (timer_) g_source_remove(timer_);
}

void PageProcessRecovery::page_load_started() {
  gone_ = false;
  if (timer_) g_source_remove(std::exchange(timer_, 0));
}

std::string PageProcessRecovery::page_process_ended(WebKitWebView* view, std::string address) {
  gone_ = true;
  // While a timeout is pending, a further crash schedules nothing new, since the waiting reload
  // already covers it.
  if (timer_) return "the page is loaded again shortly";
  const auto now = std::chrono::steady_clock::now();
  if (!last_reload_ || now - *last_reload_ >= kSpacing) {
    reload(view, address);
    return "the page is loaded again";
  }
  struct Pending {
    PageProcessRecovery* self;
    WebKitWebView* view;
    std::string address;
  };
  // Example: a reload 3.2 s ago gives a 6800 ms wait, which the log text rounds up to 7 s.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kSpacing - (now - *last_reload_));
  timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()),
      +[](gpointer data) -> gboolean {
        const auto* pending = static_cast<Pending*>(data);
        // Cleared first, since this source ends by returning G_SOURCE_REMOVE and must not be
        // removed again by page_load_started or the destructor.
        pending->self->timer_ = 0;
        pending->self->reload(pending->view, pending->address);
        return G_SOURCE_REMOVE;
      },
      new Pending{this, view, std::move(address)}, +[](gpointer data) { delete static_cast<Pending*>(data); });
  return "the page is loaded again in " + std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()) +
         " s";
}

void PageProcessRecovery::reload(WebKitWebView* view, const std::string& address) {
  last_reload_ = std::chrono::steady_clock::now();
  if (webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view)))
    webkit_web_view_reload(view);
  else
    webkit_web_view_load_uri(view, address.c_str());
}

}  // namespace orlenta::linux_platform
