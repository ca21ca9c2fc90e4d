/*
 * Decides from a window's Entry whether a navigation counts as the window's own. It combines the
 * record of the application's own loads, the window's load state and the notes in its
 * NavigationTrust.
 */
#include "linux/navigation_starter.h"

#include "linux/window_entry.h"

namespace orlenta::linux_platform {

bool started_by_window(LinuxWindows::Entry* e, const std::string& key, NavigationClock::time_point now) {
  if (e->own_loads.take(key, now)) return true;
  // Without a matching own load, any one of these states makes the navigation the window's own.
  // Only a committed, working page whose moves are told leaves the answer to the page.
  return !e->committed || e->load_failed || e->recovery.page_gone() || !e->moves_told;
}

bool page_stepped_to(LinuxWindows::Entry* e, const std::string& key, bool history_step,
                     NavigationClock::time_point now) {
  return history_step && e->page_traversals.take(key, now);
}

bool let_held_step_go(LinuxWindows::Entry* e, const std::string& key, bool user_action,
                      NavigationClock::time_point now) {
  if (!page_stepped_to(e, key, true, now)) return false;
  e->trust.decided(key, {true, user_action}, now);
  return true;
}

void window_navigation_under_way(LinuxWindows::Entry* e, const std::string& key, NavigationClock::time_point now) {
  // Starts the window's navigation only when none is under way, so a later call keeps the starter
  // taken first.
  if (!e->trust.window_under_way()) e->trust.window_started(key, now);
}

bool window_navigation_was_own(LinuxWindows::Entry* e, const std::string& key, NavigationClock::time_point now) {
  window_navigation_under_way(e, key, now);
  const auto starter = e->trust.window();
  return starter->by_page || starter->user_action;
}

}  // namespace orlenta::linux_platform
