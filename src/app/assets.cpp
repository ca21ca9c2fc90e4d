/*
 * Resolves request paths against a table of embedded assets and gives each hit a content type
 * taken from its file extension. lookup_asset normalises the path into a key with a leading "/",
 * then tries a fixed list of candidate keys, each by a linear search of the table.
 * lookup_embedded_asset applies the same lookup to the generated table.
 */
#include "app/assets.h"

#include <algorithm>
#include <array>
#include <utility>

#include "util/url_encoding.h"

namespace orlenta {
namespace {

const EmbeddedAsset* find_key(std::span<const EmbeddedAsset> table, std::string_view key) {
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const EmbeddedAsset& a) { return a.key == key; });
  return it == table.end() ? nullptr : &*it;
}

// Table keys start with "/", and a name that already has one is kept as it is, so "app.js" and
// "/app.js" both give "/app.js".
std::string as_key(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  // Appended: GCC 12 takes `"/" + std::string(name)` for an overlapping copy (-Wrestrict).
  return std::string("/").append(name);
}

}  // namespace

std::string content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // Extensions are matched as case-sensitive suffixes, and the first entry in table order wins;
  // "a.HTML" matches nothing and falls through to the octet-stream default.
  for (const auto& [ext, type] : types)
    if (key.size() >= ext.size() && key.substr(key.size() - ext.size()) == ext)
      return std::string(type);
  return "application/octet-stream";
}

std::optional<ServedAsset> lookup_asset(std::span<const EmbeddedAsset> table,
                                        std::string_view request_path) {
  // Only one trailing "/" is dropped, so "/docs/" becomes "/docs" and the bare request "/" becomes
  // empty.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  // A malformed escape stays as written, as a URL parser would leave it.
  std::string path = url_detail::percent_decode(request_path);
  // Example: "/docs/" gives the candidates "/docs", "/docs.html", "/docs/index.html" and then
  // "/index.html".
  if (path.empty() || path == "/") path = "index.html";
  const std::string key = as_key(path);
  // The last candidate makes any unknown path fall back to the index page instead of failing.
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const EmbeddedAsset* hit = find_key(table, candidate))
      return ServedAsset{hit->key, hit->bytes, content_type_for(hit->key)};
  }
  return std::nullopt;
}

std::optional<ServedAsset> lookup_embedded_asset(std::string_view request_path) {
  return lookup_asset(embedded_asset_table(), request_path);
}

}  // namespace orlenta
