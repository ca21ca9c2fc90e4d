/*
 * Turns what a removal left behind into one diagnostic log line, with one clause for each kind of
 * leftover.
 */
#include "log/removal_log.h"

#include <string>

#include "log/diagnostic_log.h"

namespace orlenta {

void log_removal_left(std::string_view what, const RemovalLeft& left) {
  if (!left.any()) return;
  std::string line = std::string(what) + " was not removed whole:";
  if (left.mount_points == 1) line += " a folder with something mounted on it was left in place;";
  if (left.mount_points > 1)
    line += " " + std::to_string(left.mount_points) + " folders with something mounted on them were left in place;";
  if (left.moved_away) line += " a folder in it was moved away during the removal;";
  // The last character, which is the final clause's ';' or the ':' when no clause was added,
  // becomes the closing full stop.
  line.back() = '.';
  append_log_line(line);
}

}  // namespace orlenta
