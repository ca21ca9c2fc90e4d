#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "util/atomic_file.h"
#include "util/json.h"

namespace orlenta {

// The user's nine settings, in file order.
struct Settings {
  bool close_to_tray = true;
  bool start_minimized = false;
  bool autostart = false;
  bool hotkey_enabled = false;
  std::string hotkey = "CmdOrCtrl+Shift+W";
  bool notifications = true;
  bool archive_enabled = false;
  std::uint32_t archive_retention_days = 30;
  double zoom = 1.0;
};

Settings default_settings();
// zoom finite within 0.5..2.0; retention within 1..3650.
Settings clamp_settings(Settings s);
// settings.json in the config folder (created); throws on failure.
std::filesystem::path settings_path();
// Never fails: a missing or bad file gives the defaults.
Settings load_settings();
// Decodes an object or array form; throws std::invalid_argument with the decoder's message.
Settings decode_settings(const Json& value);
// The exact file bytes (two-space pretty form, no final newline).
std::string serialize_settings(const Settings& s);
Json settings_to_json(const Settings& s);
// Clamps and writes settings.json through a temporary sibling, so a failed write leaves the
// previous file whole. Throws std::runtime_error with the I/O error's display text.
void save_settings(const Settings& s, const ChunkWriter& writer = {});

}  // namespace orlenta
