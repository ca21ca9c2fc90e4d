#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace orlenta::linux_platform {

// What a window's own page (or the application) said it is about to start, by the address's
// url_key, until the engine asks about that navigation: each note is taken once. A note
// nobody takes is dropped after `lasts`, or when `kept` newer ones came after it, so a page
// that says much keeps little and an old note never vouches for a later navigation.
class PageNotes {
 public:
  using Clock = std::chrono::steady_clock;
  PageNotes(Clock::duration lasts, std::size_t kept) : lasts_(lasts), kept_(kept) {}

  void add(std::string key, Clock::time_point now);
  // Whether a note of `key` was there; it is gone afterwards.
  bool take(const std::string& key, Clock::time_point now);
  void clear() { notes_.clear(); }

 private:
  struct Note {
    std::string key;
    Clock::time_point at;
  };
  void drop_old(Clock::time_point now);
  Clock::duration lasts_;
  std::size_t kept_;
  std::deque<Note> notes_;
};

}  // namespace orlenta::linux_platform
