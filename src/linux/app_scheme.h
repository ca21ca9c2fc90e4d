#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string_view>

#include "app/assets.h"

namespace orlenta::linux_platform {

using AssetLookup = std::function<std::optional<ServedAsset>(std::string_view path)>;

// Answers one app://localhost/<path> request from the asset table.
void serve_app_request(WebKitURISchemeRequest* request, const AssetLookup& lookup);

}  // namespace orlenta::linux_platform
