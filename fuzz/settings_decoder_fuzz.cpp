// Feeds arbitrary bytes to the settings reader: it must never crash, and whatever it accepts
// must survive a save and a read unchanged.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "commands/json_decode.h"
#include "settings/settings.h"

using namespace orlenta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Settings settings;
  try {
    settings = clamp_settings(decode_settings(parse_json_strict(text)));
  } catch (const std::invalid_argument&) {
    return 0;  // the reader falls back to the defaults
  }
  if (!std::isfinite(settings.zoom) || settings.zoom < 0.5 || settings.zoom > 2.0) std::abort();
  if (settings.archive_retention_days < 1 || settings.archive_retention_days > 3650) std::abort();

  const std::string saved = serialize_settings(settings);
  const Settings back = decode_settings(parse_json_strict(saved));
  if (serialize_settings(back) != saved || back.zoom != settings.zoom ||
      back.hotkey != settings.hotkey)
    std::abort();
  // The answer of get_settings must be serialisable too.
  (void)settings_to_json(settings).dump();
  return 0;
}
