#pragma once
#include <string_view>

#include "platform/downloads.h"

namespace orlenta {

// Whether a download was asked for by a document of another site than the web client's page.
// The engine saves a link's file for its download attribute only when the link's address is
// of the linking document's own origin, so the address names that origin (a blob: file names
// the origin that made it). A file that a frame's own document turned out to be is judged by
// the frame that asked for it, whatever address it ended at: the page's when the page sent
// that frame there, another site's otherwise. A data: file names no one: its own rule judges it.
bool asked_by_another_site(std::string_view url, platform::DownloadStart::Frame frame);

}  // namespace orlenta
