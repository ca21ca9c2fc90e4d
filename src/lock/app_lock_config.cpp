/*
 * Keeps the app-lock settings in a JSON file in the application data folder. The path is resolved,
 * and the private folder made, on every call. Loading falls back to the defaults on any failure,
 * and saving writes the whole record atomically.
 */
#include "lock/app_lock_config.h"

#include <optional>
#include <stdexcept>
#include <system_error>

#include "commands/io_error_text.h"
#include "commands/json_decode.h"
#include "util/atomic_file.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/read_file.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFileName = "app-lock.json";
// A repeated field spoils the file; other keys are skipped, repeated or not.
const RecordFields kFields = {{"",
                               {"enabled", "password_phc", "biometric_enabled", "lock_on_launch",
                                "lock_on_hide", "idle_secs"}}};

std::optional<AppLockConfig> parse_config(const std::string& text) {
  try {
    const Json doc = parse_json_strict(text, kFields);
    if (!doc.is_object()) return std::nullopt;
    AppLockConfig config;
    // Keys absent from the file keep AppLockConfig's defaults, so a file holding only "enabled"
    // still locks on launch. A null password_phc means no password is set.
    for (const auto& [key, value] : doc.items()) {
      if (key == "enabled") config.enabled = decode_bool(value);
      else if (key == "password_phc")
        config.password_phc = value.is_null() ? std::nullopt : std::optional(decode_string(value));
      else if (key == "biometric_enabled") config.biometric_enabled = decode_bool(value);
      else if (key == "lock_on_launch") config.lock_on_launch = decode_bool(value);
      else if (key == "lock_on_hide") config.lock_on_hide = decode_bool(value);
      else if (key == "idle_secs") config.idle_secs = decode_u32(value);
    }
    return config;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

}  // namespace

fs::path app_lock_config_path() {
  auto dir = app_data_dir();
  if (!dir) throw std::runtime_error("could not resolve the application config folder");
  std::error_code ec;
  ensure_private_dir(*dir, ec);
  if (ec) throw std::runtime_error(io_error_text(ec));
  return *dir / kFileName;
}

AppLockConfig load_app_lock_config() {
  fs::path path;
  try {
    path = app_lock_config_path();
  } catch (const std::exception&) {
    // Without a resolvable folder, loading gives the unconfigured defaults instead of failing the
    // caller.
    return {};
  }
  const auto text = read_whole_file(path);
  if (!text) return {};
  return parse_config(*text).value_or(AppLockConfig{});
}

std::string app_lock_config_text(const AppLockConfig& config) {
  Json doc = Json::object();
  doc["enabled"] = config.enabled;
  doc["password_phc"] = config.password_phc ? Json(*config.password_phc) : Json(nullptr);
  doc["biometric_enabled"] = config.biometric_enabled;
  doc["lock_on_launch"] = config.lock_on_launch;
  doc["lock_on_hide"] = config.lock_on_hide;
  doc["idle_secs"] = config.idle_secs;
  return doc.dump(2);
}

void save_app_lock_config(const AppLockConfig& config) {
  fs::path path = app_lock_config_path();
  try {
    // Filesystem errors become runtime_error with the io_error_text wording. The path lookup above
    // already throws that type itself.
    write_file_atomically(path, app_lock_config_text(config));
  } catch (const fs::filesystem_error& e) {
    throw std::runtime_error(io_error_text(e.code()));
  }
}

}  // namespace orlenta
