#include "linux/page_process_recovery.h"

namespace orlenta::linux_platform {

PageProcessRecovery::~PageProcessRecovery() {
  if (timer_) g_source_remove(timer_);
}

std::string PageProcessRecovery::page_process_ended(WebKitWebView* view) {
  gone_ = true;
  if (timer_) return "the page is loaded again shortly";
  const auto now = std::chrono::steady_clock::now();
  if (!last_reload_ || now - *last_reload_ >= kSpacing) {
    reload(view);
    return "the page is loaded again";
  }
  struct Pending {
    PageProcessRecovery* self;
    WebKitWebView* view;
  };
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kSpacing - (now - *last_reload_));
  timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()),
      +[](gpointer data) -> gboolean {
        const auto* pending = static_cast<Pending*>(data);
        pending->self->timer_ = 0;
        pending->self->reload(pending->view);
        return G_SOURCE_REMOVE;
      },
      new Pending{this, view}, +[](gpointer data) { delete static_cast<Pending*>(data); });
  return "the page is loaded again in " + std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()) +
         " s";
}

void PageProcessRecovery::reload(WebKitWebView* view) {
  last_reload_ = std::chrono::steady_clock::now();
  webkit_web_view_reload(view);
}

}  // namespace orlenta::linux_platform
