#pragma once
// A web view whose page process crashed shows nothing until its page loads again, and a lock
// page left that way could never be passed. The page is loaded again at once, or, when it
// crashed again within ten seconds of the last such reload, ten seconds after that reload:
// a page that keeps crashing does not spin, and is never left blank for good.
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>

namespace orlenta::linux_platform {

class PageProcessRecovery {
 public:
  static constexpr std::chrono::seconds kSpacing{10};

  PageProcessRecovery() = default;
  ~PageProcessRecovery();  // a reload still waiting is dropped with the view's window
  PageProcessRecovery(const PageProcessRecovery&) = delete;
  PageProcessRecovery& operator=(const PageProcessRecovery&) = delete;

  // The view's page process ended by itself; answers what happens next, for the log.
  // `address` is loaded when the view had shown no page yet, which a reload would not load.
  std::string page_process_ended(WebKitWebView* view, std::string address);
  // The page process is gone and no page has started loading since.
  bool page_gone() const { return gone_; }
  // A page started loading, by the reload or otherwise: a reload still waiting is dropped.
  void page_load_started();

 private:
  void reload(WebKitWebView* view, const std::string& address);

  bool gone_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_reload_;
  guint timer_ = 0;
};

}  // namespace orlenta::linux_platform
