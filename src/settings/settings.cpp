/*
 * Reads, checks and writes settings.json. The fields table gives file order and a decoder per key;
 * decode_settings uses it for both object and array forms, and settings_fields hands the strict
 * parser the same key list. load_settings falls back to defaults on any failure and clamps what it
 * reads; save_settings clamps again, serializes by hand in fixed order and writes through a
 * temporary file.
 */
#include "settings/settings.h"

#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "commands/io_error_text.h"
#include "commands/json_decode.h"
#include "util/paths.h"
#include "util/read_file.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

// The fields in file order, each with its decoder.
struct Field {
  const char* key;
  std::function<void(Settings&, const Json&)> decode;
};

// The array form decodes by index, so this order must match Settings and serialize_settings.
const std::array<Field, 9>& fields() {
  static const std::array<Field, 9> table = {{
      {"close_to_tray", [](Settings& s, const Json& v) { s.close_to_tray = decode_bool(v); }},
      {"start_minimized", [](Settings& s, const Json& v) { s.start_minimized = decode_bool(v); }},
      {"autostart", [](Settings& s, const Json& v) { s.autostart = decode_bool(v); }},
      {"hotkey_enabled", [](Settings& s, const Json& v) { s.hotkey_enabled = decode_bool(v); }},
      {"hotkey", [](Settings& s, const Json& v) { s.hotkey = decode_string(v); }},
      {"notifications", [](Settings& s, const Json& v) { s.notifications = decode_bool(v); }},
      {"archive_enabled", [](Settings& s, const Json& v) { s.archive_enabled = decode_bool(v); }},
      {"archive_retention_days",
       [](Settings& s, const Json& v) { s.archive_retention_days = decode_u32(v); }},
      {"zoom", [](Settings& s, const Json& v) { s.zoom = decode_f64(v); }},
  }};
  return table;
}

// A repeated field spoils the file; other keys are skipped, repeated or not.
const RecordFields& settings_fields() {
  // Built once from the table's keys, so the keys checked for repeats stay in step with the
  // decoders.
  static const RecordFields record = [] {
    RecordFields r;
    for (const auto& field : fields()) r[""].insert(field.key);
    return r;
  }();
  return record;
}

}  // namespace

Settings default_settings() { return Settings{}; }

// Examples: zoom 3.0 becomes 2.0, NaN becomes 1.0, retention 0 becomes 1 and 5000 becomes 3650.
Settings clamp_settings(Settings s) {
  if (!std::isfinite(s.zoom)) s.zoom = 1.0;
  else if (s.zoom < 0.5) s.zoom = 0.5;
  else if (s.zoom > 2.0) s.zoom = 2.0;
  if (s.archive_retention_days < 1) s.archive_retention_days = 1;
  if (s.archive_retention_days > 3650) s.archive_retention_days = 3650;
  return s;
}

fs::path settings_path() { return config_file_path("settings.json"); }

// Object form: unknown keys are skipped and missing ones keep their defaults. Array form is
// positional and may be short: [false, true] sets close_to_tray false and start_minimized true,
// the rest default. A decoder throws on a value of the wrong type.
Settings decode_settings(const Json& value) {
  Settings s = default_settings();
  if (value.is_object()) {
    for (const auto& [key, field_value] : value.items()) {
      for (const auto& field : fields()) {
        if (key == field.key) {
          field.decode(s, field_value);
          break;
        }
      }
    }
    return s;
  }
  if (value.is_array()) {
    if (value.size() > fields().size()) throw_invalid_length(value.size(), "fewer elements in array");
    for (std::size_t i = 0; i < value.size(); ++i) fields()[i].decode(s, value[i]);
    return s;
  }
  throw_invalid_type(value, "struct Settings");
}

// An empty answer from read_whole_file means no file; any read, parse or decode exception also
// yields the defaults, unclamped since they are already in range.
Settings load_settings() {
  try {
    const auto text = read_whole_file(settings_path());
    if (!text) return default_settings();
    return clamp_settings(decode_settings(parse_json_strict(*text, settings_fields())));
  } catch (const std::exception&) {
    return default_settings();
  }
}

Json settings_to_json(const Settings& s) {
  return Json{{"close_to_tray", s.close_to_tray},
              {"start_minimized", s.start_minimized},
              {"autostart", s.autostart},
              {"hotkey_enabled", s.hotkey_enabled},
              {"hotkey", s.hotkey},
              {"notifications", s.notifications},
              {"archive_enabled", s.archive_enabled},
              {"archive_retention_days", s.archive_retention_days},
              {"zoom", s.zoom}};
}

// Built by hand so the bytes are fixed; the hotkey alone goes through the JSON encoder, with
// replace so invalid UTF-8 is substituted rather than making dump throw.
std::string serialize_settings(const Settings& s) {
  auto boolean = [](bool b) { return b ? "true" : "false"; };
  const std::string hotkey = Json(s.hotkey).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out = "{\n";
  out += std::string("  \"close_to_tray\": ") + boolean(s.close_to_tray) + ",\n";
  out += std::string("  \"start_minimized\": ") + boolean(s.start_minimized) + ",\n";
  out += std::string("  \"autostart\": ") + boolean(s.autostart) + ",\n";
  out += std::string("  \"hotkey_enabled\": ") + boolean(s.hotkey_enabled) + ",\n";
  out += "  \"hotkey\": " + hotkey + ",\n";
  out += std::string("  \"notifications\": ") + boolean(s.notifications) + ",\n";
  out += std::string("  \"archive_enabled\": ") + boolean(s.archive_enabled) + ",\n";
  out += "  \"archive_retention_days\": " + std::to_string(s.archive_retention_days) + ",\n";
  // A non-finite zoom has no JSON form; the clamp never lets one through.
  out += "  \"zoom\": " + (std::isfinite(s.zoom) ? float_text(s.zoom) : std::string("null")) + "\n";
  out += "}";
  return out;
}

// Clamps even when the caller already did, so nothing out of range reaches the file. Only
// filesystem_error is converted; other exceptions pass through unchanged.
void save_settings(const Settings& s, const ChunkWriter& writer) {
  const std::string bytes = serialize_settings(clamp_settings(s));
  try {
    write_file_atomically(settings_path(), bytes, writer);
  } catch (const fs::filesystem_error& e) {
    throw std::runtime_error(io_error_text(e.code()));
  }
}

}  // namespace orlenta
