#pragma once
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/downloads.h"

namespace orlenta::linux_platform {

// Follows one download and reports it to its window's handlers.
void track_download(WebKitDownload* download, std::shared_ptr<platform::DownloadEvents> events);

}  // namespace orlenta::linux_platform
