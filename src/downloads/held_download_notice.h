#pragma once
// The downloads that ended while the application was locked, told in one notice once it is
// unlocked. However many files a page saves meanwhile, only the names that notice would show
// are kept, and counts.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "downloads/download_notice.h"

namespace orlenta {
struct App;

// Up to this many saved files are named in the held notice; more are counted.
inline constexpr std::size_t kHeldNamesShown = 3;

class HeldDownloadNotice {
 public:
  // A file saved; an empty name when the engine did not say.
  void saved(const std::string& name);
  void failed() { ++failed_; }
  // The one notice for what was held, which is forgotten; nothing when nothing was held.
  std::optional<DownloadNotice> take();

 private:
  std::vector<std::string> names_;  // the first known names, at most kHeldNamesShown
  std::size_t saved_ = 0;
  std::size_t failed_ = 0;
};

// Holds the notice of a download that ended while locked. Main thread.
void hold_download_notice(App& app, bool success, const std::string& name);
// Shows the notice held while locked, if any; called once unlocked. Main thread.
void show_held_download_notice(App& app);

}  // namespace orlenta
