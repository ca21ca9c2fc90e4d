#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace orlenta::linux_platform {

// The last real press of a person on a web view (a pointer button, or a key that activates
// links and buttons) that no navigation has been counted for yet, and the document it went to.
// The engine lends a press's user gesture to whatever scripts do for about a second after it:
// timers a page chains, and another frame's handlers (a frame's blur on a click in the page,
// its focus on a key that moves the focus). So a navigation with the engine's gesture counts
// as the person's only with such a press, once:
// - a pointer's press only for the link it landed on (the engine names the button of a click
//   on the link itself, none for a script's click), or for a window the page itself opens;
// - a key's press only for a navigation of the document that had the focus when the key went
//   down (the page, or a frame in it), within the engine's own gesture, and only once however
//   long the key is held; any later key, click or move of the focus ends it unused.
class PersonPress {
 public:
  using Clock = std::chrono::steady_clock;
  // How far the page told that it started a navigation itself.
  enum class Starter { Unknown, Page, PageWindow /* a window the page's script opens */ };

  void button_pressed(Clock::time_point now);
  void button_released(Clock::time_point now);
  // A key event names its key by `code` and its moment by `time` (the X server's): the engine
  // hands a key the page left alone back to GTK, so one event may arrive twice, and late, after
  // newer ones (a held key's repeats) when the page takes its time.
  // Answers the number of the press it made, if it made one: where the focus is may be asked
  // of the page then (see focus_found).
  std::optional<std::uint64_t> key_pressed(std::uint32_t time, std::uint16_t code, bool activating,
                                           Clock::time_point now);
  void key_released(std::uint32_t time, std::uint16_t code, Clock::time_point now);
  // The window lost the keyboard: the releases of keys held now may never come.
  void keys_lost();
  // The page told where the focus is now: in one of its frames, or in itself.
  void focus_moved(bool into_frame);
  // The page answered where the focus was when press number `press` went down (it answers
  // before it handles the key): the press belongs to that document. A page whose focus went
  // to a frame with no word of it (a new page that never had the focus itself) is told here.
  void focus_found(std::uint64_t press, bool in_frame);
  // Counts the press for a navigation with the engine's gesture; `clicked_itself`: the engine
  // named the button of a click on the very link (it does so for a link a key activates too).
  bool take(bool clicked_itself, Starter starter, Clock::time_point now);

  // The engine's gesture outlives a key by about a second; a pointer's press waits longer,
  // as the engine may take seconds to ask about a long address.
  static constexpr auto kKeyLasts = std::chrono::seconds(1);
  static constexpr auto kClickLasts = std::chrono::seconds(10);

 private:
  struct Press {
    Clock::time_point at;
    bool key;
    bool in_frame;
    std::uint16_t code;
    std::uint64_t number = 0;
  };
  std::uint64_t presses_ = 0;
  std::optional<Press> press_;
  std::vector<std::uint16_t> keys_down_;
  // Whether a key event's time comes before the newest seen: then it was handed back.
  bool seen_already(std::uint32_t time);

  std::optional<std::pair<std::uint32_t, std::uint16_t>> last_key_, last_release_;
  std::optional<std::uint32_t> newest_key_;
  bool focus_in_frame_ = false;
};

}  // namespace orlenta::linux_platform
