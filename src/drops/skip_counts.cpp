/*
 * Builds the one-sentence skip notice from SkipCounts, with one clause per non-zero count in a
 * fixed order.
 */
#include "drops/skip_counts.h"

#include <vector>

namespace orlenta::drops {
namespace {

// 1 gives "1 file", and 2 gives "2 files".
std::string files(std::size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

}  // namespace

std::optional<std::string> skip_summary(const SkipCounts& s) {
  std::vector<std::string> reasons;
  if (s.over_size_limit) reasons.push_back(files(s.over_size_limit) + " over the 500 MB size limit");
  if (s.over_budget) reasons.push_back(files(s.over_budget) + " over the 500 MB per-drop total");
  if (s.over_file_limit) reasons.push_back(files(s.over_file_limit) + " over the 200-file limit");
  if (s.special)
    reasons.push_back(std::to_string(s.special) + " folder(s) or special " + (s.special == 1 ? "file" : "files"));
  if (s.unreadable)
    reasons.push_back(std::to_string(s.unreadable) + " unreadable " + (s.unreadable == 1 ? "file" : "files"));
  if (s.changed) reasons.push_back(files(s.changed) + " that changed while reading");
  if (s.not_taken) reasons.push_back(files(s.not_taken) + " WhatsApp did not receive");
  if (reasons.empty()) return std::nullopt;
  std::string body = "Not attached: ";
  // Special 1 and changed 2 give "Not attached: 1 folder(s) or special file, 2 files that changed
  // while reading."
  for (std::size_t i = 0; i < reasons.size(); ++i) body += (i ? ", " : "") + reasons[i];
  return body + ".";
}

}  // namespace orlenta::drops
