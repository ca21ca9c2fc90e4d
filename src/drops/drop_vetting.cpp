/*
 * Filters dropped paths into accepted files with a display name, MIME type and size, and counts
 * each skipped path by its reason.
 */
#include "drops/drop_vetting.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "drops/drop_limits.h"
#include "drops/mime_types.h"
#include "log/diagnostic_log.h"
#include "util/utf8.h"

namespace orlenta::drops {
namespace {

std::string display_name(const std::filesystem::path& path) {
  const std::string last = path.filename().string();
  // A path with no final name, such as one ending in a slash, is shown as "file".
  return last.empty() ? "file" : to_valid_utf8(last);
}

}  // namespace

VettedDrop vet_dropped_paths(const std::vector<std::filesystem::path>& paths) {
  VettedDrop out;
  std::uint64_t budget = kDropBudget;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string at = "dragdrop: file " + std::to_string(i) + ": ";
    // Once kFileLimit files are accepted, every later path is counted without being examined.
    if (out.accepted.size() >= kFileLimit) {
      ++out.skipped.over_file_limit;
      continue;
    }
    struct stat st {};
    // stat follows links, so a link to a regular file passes the checks with its target's size.
    if (::stat(paths[i].c_str(), &st) != 0) {
      append_log_line(at + "stat failed: " + std::strerror(errno));
      ++out.skipped.unreadable;
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      append_log_line(at + "skip, not a regular file");
      ++out.skipped.special;
      continue;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kFileSizeLimit) {
      append_log_line(at + "skip, " + std::to_string(size) + " bytes over the " + std::to_string(kFileSizeLimit) +
                      " cap");
      ++out.skipped.over_size_limit;
      continue;
    }
    // The budget shrinks only by accepted files, so a later, smaller file can still fit. With 500
    // MiB, files of 300, 300 and 100 MiB accept the first and third.
    if (size > budget) {
      append_log_line(at + "skip, " + std::to_string(size) + " bytes over the remaining batch budget");
      ++out.skipped.over_budget;
      continue;
    }
    // A link is accepted under its own name: the name the user dragged.
    std::string name = display_name(paths[i]);
    std::string type(mime_type_for_name(name));
    out.accepted.push_back({paths[i], std::move(name), std::move(type), size});
    out.accepted_bytes += size;
    budget -= size;
  }
  return out;
}

}  // namespace orlenta::drops
