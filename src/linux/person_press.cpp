#include "linux/person_press.h"

#include <algorithm>

namespace orlenta::linux_platform {
namespace {

// Whether X time `a` comes before `b`: the server's clock wraps after 49 days.
bool earlier(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

}  // namespace

bool PersonPress::seen_already(std::uint32_t time) {
  if (newest_key_ && earlier(time, *newest_key_)) return true;
  newest_key_ = time;
  return false;
}

void PersonPress::button_pressed(Clock::time_point now) { press_ = Press{now, false, false, 0}; }

void PersonPress::button_released(Clock::time_point now) {
  if (press_ && !press_->key) press_->at = now;  // the click happens on release
}

std::optional<std::uint64_t> PersonPress::key_pressed(std::uint32_t time, std::uint16_t code, bool activating,
                                                      Clock::time_point now) {
  const std::pair event{time, code};
  if (last_key_ == event) return std::nullopt;  // the same event handed back
  if (seen_already(time)) return std::nullopt;  // handed back late, after newer keys
  last_key_ = event;
  // A held key repeats its press without a release in between, or (where the X server cannot
  // tell repeats) with a release at the very moment of the next press.
  const bool held = std::ranges::find(keys_down_, code) != keys_down_.end();
  if (!held) keys_down_.push_back(code);
  if (held || last_release_ == event) return std::nullopt;
  if (!activating) {
    press_.reset();
    return std::nullopt;
  }
  press_ = Press{now, true, focus_in_frame_, code, ++presses_};
  return presses_;
}

void PersonPress::key_released(std::uint32_t time, std::uint16_t code, Clock::time_point now) {
  if (seen_already(time)) return;
  std::erase(keys_down_, code);
  last_release_ = std::pair{time, code};
  // A space activates a button on its release.
  if (press_ && press_->key && press_->code == code) press_->at = now;
}

void PersonPress::keys_lost() { keys_down_.clear(); }

void PersonPress::focus_moved(bool into_frame) {
  if (into_frame == focus_in_frame_) return;
  focus_in_frame_ = into_frame;
  if (press_ && press_->key) press_.reset();
}

void PersonPress::focus_found(std::uint64_t press, bool in_frame) {
  if (!press_ || press_->number != press) return;  // a later key or click came first
  focus_in_frame_ = press_->in_frame = in_frame;
}

bool PersonPress::take(bool clicked_itself, Starter starter, Clock::time_point now) {
  if (!press_) return false;
  const auto age = now - press_->at;
  if (press_->key) {
    // A frame's navigation belongs to a key that went to a frame, the page's to one in the page.
    // (The engine names the left button for a link the key itself activates.)
    const bool by_page = starter != Starter::Unknown;
    if (age > kKeyLasts || press_->in_frame == by_page) return false;
  } else {
    if (age > kClickLasts || !(clicked_itself || starter == Starter::PageWindow)) return false;
  }
  press_.reset();
  return true;
}

}  // namespace orlenta::linux_platform
