/*
 * Keeps two bounded, time-ordered queues: the page's words about frame addresses, each waiting up
 * to ten seconds for a matching request, and the requests matched to them, each holding a
 * reference to its engine resource for up to sixty seconds. An answer at a resource's current
 * address takes that resource. Every public call prunes both queues by age first.
 */
#include "linux/page_frame_documents.h"

#include <algorithm>
#include <utility>

#include "util/url_scheme.h"

namespace orlenta::linux_platform {

// Each followed resource still holds the reference taken in request_started, so it is released
// here just as forget releases it.
PageFrameDocuments::~PageFrameDocuments() {
  for (const Followed& f : followed_) g_object_unref(f.resource);
}

void PageFrameDocuments::drop_old(Clock::time_point now) {
  std::erase_if(words_, [&](const Word& w) { return now - w.at > kWordLasts; });
  while (!followed_.empty() && now - followed_.front().at > kRequestLasts) forget(followed_.begin());
}

void PageFrameDocuments::forget(std::deque<Followed>::iterator it) {
  g_object_unref(it->resource);
  followed_.erase(it);
}

void PageFrameDocuments::page_sent(std::string key, Clock::time_point now) {
  drop_old(now);
  words_.push_back({std::move(key), now});
  if (words_.size() > kKept) words_.pop_front();
}

void PageFrameDocuments::request_started(WebKitWebResource* resource, const std::string& key,
                                         Clock::time_point now) {
  drop_old(now);
  // A word is used up by the first request for its address, so a later request there is followed
  // only if the page sent a frame there again.
  const auto word = std::ranges::find(words_, key, &Word::key);
  if (word == words_.end()) return;
  words_.erase(word);
  // The engine moves the resource's address along with its redirects.
  followed_.push_back({WEBKIT_WEB_RESOURCE(g_object_ref(resource)), now});
  if (followed_.size() > kKept) forget(followed_.begin());
}

bool PageFrameDocuments::take_answered(const std::string& key, Clock::time_point now) {
  drop_old(now);
  const auto it = std::ranges::find_if(followed_, [&](const Followed& f) {
    const char* uri = webkit_web_resource_get_uri(f.resource);
    return uri && url_key(uri) == key;
  });
  if (it == followed_.end()) return false;
  forget(it);
  return true;
}

}  // namespace orlenta::linux_platform
