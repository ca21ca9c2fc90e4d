/*
 * Keeps counts of downloads that ended while locked and turns them into one notice. The hold and
 * show functions take the Downloads mutex around HeldDownloadNotice, and take() builds the notice
 * and resets the holder in the same step, so each ended download is told once.
 */
#include "downloads/held_download_notice.h"

#include <mutex>
#include <utility>

#include "core/app.h"
#include "downloads/downloads_state.h"
#include "notifications/notifications.h"

namespace orlenta {
namespace {

std::string saved_part(const std::vector<std::string>& names, std::size_t saved) {
  if (saved == 1) return saved_notice(names.empty() ? "" : names.front()).body;
  // Named only when every file's name is known and there are few enough to read.
  if (names.size() != saved) return std::to_string(saved) + " files" + kSavedToDownloads;
  std::string listed;
  for (const auto& name : names) listed += (listed.empty() ? "" : ", ") + name;
  return listed + kSavedToDownloads;
}

}  // namespace

void HeldDownloadNotice::saved(const std::string& name) {
  ++saved_;
  if (!name.empty() && names_.size() < kHeldNamesShown) names_.push_back(name);
}

std::optional<DownloadNotice> HeldDownloadNotice::take() {
  // Swapping in a default holder clears the counts and names before the notice is built, so a
  // second take() answers nothing.
  const HeldDownloadNotice held = std::exchange(*this, {});
  const std::size_t failed = held.failed_;
  if (held.saved_ == 0) {
    if (failed == 0) return std::nullopt;
    if (failed == 1) return failed_notice();
    return DownloadNotice{kFailedTitle, std::to_string(failed) + " files could not be downloaded. Please try again."};
  }
  std::string body = saved_part(held.names_, held.saved_);
  if (failed == 1) body += " 1 other file could not be downloaded.";
  if (failed > 1) body += " " + std::to_string(failed) + " other files could not be downloaded.";
  return DownloadNotice{kSavedTitle, std::move(body)};
}

void hold_download_notice(App& app, bool success, const std::string& name) {
  // Before open_downloads has registered the state there is nowhere to hold the notice, and it is
  // dropped.
  if (!app.downloads) return;
  std::lock_guard lock(app.downloads->mutex);
  auto& held = app.downloads->held_while_locked;
  if (success) held.saved(name);
  else held.failed();
}

void show_held_download_notice(App& app) {
  if (!app.downloads) return;
  std::optional<DownloadNotice> notice;
  {
    std::lock_guard lock(app.downloads->mutex);
    notice = app.downloads->held_while_locked.take();
  }
  if (notice) show_notification(app, notice->title, notice->body);
}

}  // namespace orlenta
