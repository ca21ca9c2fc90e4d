/*
 * Notes are kept in arrival order, so pruning by age only looks at the front; add drops the oldest
 * past kept, and take removes only the first note matching the key.
 */
#include "linux/page_notes.h"

#include <algorithm>
#include <utility>

namespace orlenta::linux_platform {

void PageNotes::drop_old(Clock::time_point now) {
  while (!notes_.empty() && now - notes_.front().at > lasts_) notes_.pop_front();
}

void PageNotes::add(std::string key, Clock::time_point now) {
  drop_old(now);
  notes_.push_back({std::move(key), now});
  if (notes_.size() > kept_) notes_.pop_front();
}

bool PageNotes::take(const std::string& key, Clock::time_point now) {
  drop_old(now);
  const auto it = std::ranges::find(notes_, key, &Note::key);
  if (it == notes_.end()) return false;
  notes_.erase(it);
  return true;
}

}  // namespace orlenta::linux_platform
