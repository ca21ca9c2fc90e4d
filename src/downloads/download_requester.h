#pragma once
#include <string_view>

namespace orlenta {

// Whether a download was asked for by a document of another site than the web client's page.
// The engine saves a link's file for its download attribute only when the link's address is
// of the linking document's own origin, so the address names that origin (a blob: file names
// the origin that made it); a file that a frame's own document turned out to be (`from_frame`)
// is a frame's, whatever its address. A data: file names no one: its own rule judges it.
bool asked_by_another_site(std::string_view url, bool from_frame);

}  // namespace orlenta
