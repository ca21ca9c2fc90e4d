/*
 * Reads the saved geometry file once, at construction, into a map keyed by window label, and
 * writes the whole map back as JSON on save. Callers look entries up with get and replace them
 * with put. After discard the map is empty, and put and save do nothing for the rest of the
 * object's life.
 */
#include "linux/window_state.h"

#include <cstdint>
#include <utility>

#include "util/atomic_file.h"
#include "util/json_nesting.h"
#include "util/paths.h"
#include "util/read_file.h"

namespace orlenta::linux_platform {
namespace {

// A whole number that fits an int; anything else (a fraction, a text, a number out of
// range, which a plain conversion would wrap into a plausible one) reads as missing.
std::optional<int> int_at(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return std::nullopt;
  // An unsigned reading is checked as a uint64 and a signed one as an int64, so a value such as
  // 3000000000 reads as missing instead of becoming a negative int.
  const bool fits = it->is_number_unsigned() ? std::in_range<int>(it->get<std::uint64_t>())
                                              : std::in_range<int>(it->get<std::int64_t>());
  return fits ? std::optional(it->get<int>()) : std::nullopt;
}
bool bool_at(const Json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

WindowStateFile::WindowStateFile(std::filesystem::path file) : file_(std::move(file)) {
  const auto text = read_whole_file(file_);
  if (!text) return;
  Json doc = parse_json_or_discarded(*text);
  if (!doc.is_object()) return;
  for (auto& [label, o] : doc.items()) {
    if (!o.is_object()) continue;
    WindowGeometry g;
    auto w = int_at(o, "width"), h = int_at(o, "height");
    // A missing, zero or negative width or height drops the whole label, so get later reports that
    // label as unknown.
    if (!w || !h || *w <= 0 || *h <= 0) continue;
    g.width = *w;
    g.height = *h;
    g.x = int_at(o, "x");
    g.y = int_at(o, "y");
    // A position is kept only as a pair: when just one of x or y is readable, both are cleared.
    if (!g.x || !g.y) g.x = g.y = std::nullopt;
    g.maximized = bool_at(o, "maximized", false);
    g.decorated = bool_at(o, "decorated", true);
    g.fullscreen = bool_at(o, "fullscreen", false);
    entries_[label] = g;
  }
}

std::optional<WindowGeometry> WindowStateFile::get(const std::string& label) const {
  auto it = entries_.find(label);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void WindowStateFile::put(const std::string& label, const WindowGeometry& geometry) {
  if (discarded_ || geometry.width <= 0 || geometry.height <= 0) return;
  entries_[label] = geometry;
}

void WindowStateFile::discard() {
  discarded_ = true;
  entries_.clear();
}

void WindowStateFile::save() const try {
  if (discarded_) return;
  Json doc = Json::object();
  for (const auto& [label, g] : entries_) {
    Json o = {{"width", g.width}, {"height", g.height}};
    if (g.x && g.y) {
      o["x"] = *g.x;
      o["y"] = *g.y;
    }
    o["maximized"] = g.maximized;
    o["decorated"] = g.decorated;
    o["fullscreen"] = g.fullscreen;
    doc[label] = std::move(o);
  }
  ensure_private_dir(file_.parent_path());
  write_file_atomically(file_, doc.dump(2));
} catch (const std::exception&) {
}

}  // namespace orlenta::linux_platform
