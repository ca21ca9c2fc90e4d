#pragma once
#include <webkit2/webkit2.h>

#include <functional>

#include "platform/file_drop.h"

namespace orlenta::linux_platform {

// Routes file drags over the web view to `on_drop` and keeps them from the page.
void attach_file_drop(WebKitWebView* view, std::function<void(const platform::DropEvent&)> on_drop);

}  // namespace orlenta::linux_platform
