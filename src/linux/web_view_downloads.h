#pragma once
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/downloads.h"

namespace orlenta::linux_platform {

// Follows one download of `url` and reports it to its window's handlers.
void track_download(WebKitDownload* download, std::shared_ptr<platform::DownloadEvents> events,
                    const std::string& url, platform::DownloadStart how);

}  // namespace orlenta::linux_platform
