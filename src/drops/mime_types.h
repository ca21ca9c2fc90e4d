#pragma once
#include <string_view>

namespace orlenta::drops {

// The MIME type of a dropped file by its name's last extension (the whole name when it
// has none), "application/octet-stream" for anything not listed.
std::string_view mime_type_for_name(std::string_view name);

}  // namespace orlenta::drops
