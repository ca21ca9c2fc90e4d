#pragma once
// The embedded page assets (settings, lock and archive pages) served on the
// application's own protocol. The table is generated at build time from settings-ui/.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orlenta {

struct EmbeddedAsset {
  std::string_view key;    // the file's path in the page folder with a leading "/"
  std::string_view bytes;  // the file's bytes
};

// The generated table (build/generated/embedded_assets.cpp).
std::span<const EmbeddedAsset> embedded_asset_table();

struct ServedAsset {
  std::string_view key;
  std::string_view bytes;
  std::string content_type;
};

// Serves a request path: one trailing "/" dropped, percent-decoded, empty means
// "index.html"; then the path, path + ".html", path + "/index.html" and finally
// "index.html" are tried in that order. None only when even "index.html" is missing.
std::optional<ServedAsset> lookup_asset(std::span<const EmbeddedAsset> table,
                                        std::string_view request_path);
std::optional<ServedAsset> lookup_embedded_asset(std::string_view request_path);

// "text/html", "text/javascript", "text/css", … from the file name.
std::string content_type_for(std::string_view key);

}  // namespace orlenta
