#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace orlenta::linux_platform {

// Who started a window's navigations. The engine asks about every frame's navigations alike,
// without saying which frame one is for; only the window's own navigation tells itself apart,
// when it starts. So what was decided is noted by address, briefly, and the window's navigation
// takes the note of its own address when it starts, then keeps it whatever it is redirected to:
// a redirect inherits only from the navigation it redirects, and nothing a frame did earlier
// under the same address vouches for the window.
class NavigationTrust {
 public:
  using Clock = std::chrono::steady_clock;
  struct Starter {
    bool by_page = false;      // the window's own page, or the application
    bool user_action = false;  // a person's press (see PersonPress)
  };

  // The engine asked about a navigation to `key` (a url_key), of whichever frame.
  void decided(std::string key, Starter starter, Clock::time_point now);
  // The window's own navigation started, at `key`: it takes the newest note of that address.
  void window_started(const std::string& key, Clock::time_point now);
  // The window's navigation under way, from its start until it ends; a person's press counts
  // for one decision only, so `user_action` is answered once.
  std::optional<Starter> take_window();
  // Who started the window's navigation under way, as decided, whether its press was counted
  // yet or not.
  std::optional<Starter> window() const;
  void window_ended() { window_.reset(); }
  bool window_under_way() const { return window_.has_value(); }
  // Whether a person started the latest navigation to `key` (a frame's, or one that became a
  // download) and it was not counted yet; counts it.
  bool take_user_action(const std::string& key, Clock::time_point now);

  // As long as a person's press may wait for its navigation.
  static constexpr auto kNoteLasts = std::chrono::seconds(10);
  static constexpr std::size_t kNotesKept = 16;

 private:
  struct Note {
    std::string key;
    Starter starter;
    Clock::time_point at;
  };
  void drop_old(Clock::time_point now);
  std::deque<Note> notes_;  // newest first
  struct Window {
    Starter decided;
    bool press_left;  // a person's press not counted yet
  };
  std::optional<Window> window_;
};

}  // namespace orlenta::linux_platform
