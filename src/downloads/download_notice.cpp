/*
 * Builds the saved and failed notice texts; a known file name leads the saved body, and a generic
 * line stands in otherwise.
 */
#include "downloads/download_notice.h"

namespace orlenta {

DownloadNotice saved_notice(const std::string& name) {
  return {kSavedTitle, name.empty() ? "Saved to your Downloads folder." : name + kSavedToDownloads};
}

DownloadNotice failed_notice() {
  return {kFailedTitle, "The file could not be downloaded. Please try again."};
}

}  // namespace orlenta
