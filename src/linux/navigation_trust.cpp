/*
 * Keeps a short, newest-first list of per-address decisions and the starter of the window's
 * navigation under way. Every call that reads the notes first drops those older than kNoteLasts,
 * which works because the oldest note is always at the back.
 */
#include "linux/navigation_trust.h"

#include <algorithm>
#include <utility>

namespace orlenta::linux_platform {

void NavigationTrust::drop_old(Clock::time_point now) {
  while (!notes_.empty() && now - notes_.back().at > kNoteLasts) notes_.pop_back();
}

void NavigationTrust::decided(std::string key, Starter starter, Clock::time_point now) {
  drop_old(now);
  notes_.push_front({std::move(key), starter, now});
  // With 16 notes held, a seventeenth drops the oldest.
  if (notes_.size() > kNotesKept) notes_.pop_back();
}

void NavigationTrust::window_started(const std::string& key, Clock::time_point now) {
  drop_old(now);
  const auto it = std::ranges::find(notes_, key, &Note::key);
  if (it == notes_.end()) {
    window_ = Window{};
    return;
  }
  // The note is erased once taken, so it vouches for one window navigation only. With no note, the
  // window gets an all-false starter but still counts as under way.
  window_ = Window{it->starter, it->starter.user_action};
  notes_.erase(it);
}

std::optional<NavigationTrust::Starter> NavigationTrust::take_window() {
  if (!window_) return std::nullopt;
  const Starter now{window_->decided.by_page, window_->press_left};
  // The press is answered true once; later calls give false.
  window_->press_left = false;
  return now;
}

std::optional<NavigationTrust::Starter> NavigationTrust::window() const {
  if (!window_) return std::nullopt;
  return window_->decided;
}

bool NavigationTrust::take_user_action(const std::string& key, Clock::time_point now) {
  drop_old(now);
  // The navigation of that address is the one asked about last.
  const auto it = std::ranges::find(notes_, key, &Note::key);
  if (it == notes_.end() || !it->starter.user_action) return false;
  it->starter.user_action = false;
  return true;
}

}  // namespace orlenta::linux_platform
