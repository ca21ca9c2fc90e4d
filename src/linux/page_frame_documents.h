#pragma once
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace orlenta::linux_platform {

// The documents that the window's own page sent its frames to, each followed from its first
// request through its redirects to its answer: a file one of them turns into is the page's own,
// whatever address it ends at. The engine names no frame, so the page's word on a frame (see
// page_watch_script.h) is matched with the first request for that address, and from there the
// very request is followed. Bounded: a page that keeps sending frames keeps the newest few.
class PageFrameDocuments {
 public:
  using Clock = std::chrono::steady_clock;
  PageFrameDocuments() = default;
  PageFrameDocuments(const PageFrameDocuments&) = delete;
  PageFrameDocuments& operator=(const PageFrameDocuments&) = delete;
  ~PageFrameDocuments();

  // The page sent one of its frames to `key` (a url_key).
  void page_sent(std::string key, Clock::time_point now);
  // The engine starts a request that is not the window's own document: it is followed when it
  // is the first for an address the page sent a frame to.
  void request_started(WebKitWebResource* resource, const std::string& key, Clock::time_point now);
  // Whether a followed document now stands at `key` (the answer of a frame's document); it is
  // no longer followed then.
  bool take_answered(const std::string& key, Clock::time_point now);

  // From the page's word to the request, and from the request to its answer.
  static constexpr auto kWordLasts = std::chrono::seconds(10);
  static constexpr auto kRequestLasts = std::chrono::seconds(60);
  static constexpr std::size_t kKept = 8;

 private:
  struct Word {
    std::string key;
    Clock::time_point at;
  };
  struct Followed {
    WebKitWebResource* resource;  // a reference of ours
    Clock::time_point at;
  };
  void drop_old(Clock::time_point now);
  void forget(std::deque<Followed>::iterator it);
  std::deque<Word> words_;
  std::deque<Followed> followed_;
};

}  // namespace orlenta::linux_platform
