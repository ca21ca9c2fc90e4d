#pragma once
// The texts of the download notices, so that a download told later reads as it would have
// at once.
#include <string>

namespace orlenta {

struct DownloadNotice {
  std::string title;
  std::string body;
};

inline constexpr const char* kSavedTitle = "Download complete";
inline constexpr const char* kFailedTitle = "Download failed";
inline constexpr const char* kSavedToDownloads = " — saved to your Downloads folder.";

// One saved file; an empty name when the engine did not say.
DownloadNotice saved_notice(const std::string& name);
DownloadNotice failed_notice();

}  // namespace orlenta
