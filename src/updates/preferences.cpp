/*
 * Reads and writes the notices memory as a JSON object whose "later" and "notified" fields are
 * strings. Parsing turns a JSON or type error into no value, loading falls back to the empty
 * record on a missing or invalid file, and saving makes the private parent folder first and
 * reports failures as text instead of throwing.
 */
#include "updates/preferences.h"

#include <stdexcept>

#include "commands/io_error_text.h"
#include "commands/json_decode.h"
#include "util/atomic_file.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/read_file.h"

namespace orlenta {
namespace fs = std::filesystem;

std::optional<Preferences> parse_preferences(std::string_view text) {
  try {
    const Json doc = parse_json_strict(text);
    if (!doc.is_object()) return std::nullopt;
    Preferences out;
    if (auto it = doc.find("later"); it != doc.end()) out.later = decode_string(*it);
    if (auto it = doc.find("notified"); it != doc.end()) out.notified = decode_string(*it);
    return out;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

Preferences load_preferences(const fs::path& path) {
  const auto text = read_whole_file(path);
  if (!text) return {};
  return parse_preferences(*text).value_or(Preferences{});
}

std::string preferences_text(const Preferences& preferences) {
  return Json{{"later", preferences.later}, {"notified", preferences.notified}}.dump();
}

std::optional<std::string> save_preferences(const fs::path& path, const Preferences& preferences) {
  // A bare file name has no folder to make private, so the save is refused before anything touches
  // the disk.
  if (!path.has_parent_path()) return "Missing preferences directory";
  std::error_code ec;
  ensure_private_dir(path.parent_path(), ec);
  if (ec) return io_error_text(ec);
  try {
    write_file_atomically(path, preferences_text(preferences));  // 0600
  } catch (const fs::filesystem_error& e) {
    return io_error_text(e.code());
  }
  return std::nullopt;
}

}  // namespace orlenta
