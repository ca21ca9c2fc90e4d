#include "lock/app_lock_config.h"

#include <cerrno>
#include <limits>
#include <set>
#include <stdexcept>
#include <system_error>

#include "commands/io_error_text.h"
#include "util/atomic_file.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/read_file.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFileName = "app-lock.json";
constexpr const char* kKeys[] = {"enabled",      "password_phc", "biometric_enabled",
                                 "lock_on_launch", "lock_on_hide", "idle_secs"};

bool is_known_key(const std::string& key) {
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

// Parses one JSON value; nlohmann keeps the last of two equal keys silently, so a
// repeated known key at the top level is caught here and counts as a parse failure.
Json parse_rejecting_repeats(const std::string& text) {
  std::set<std::string> seen;
  bool repeated = false;
  auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (is_known_key(key) && !seen.insert(key).second) repeated = true;
    }
    return true;
  };
  Json doc = Json::parse(text, watch, /*allow_exceptions=*/false);
  return repeated ? Json(Json::value_t::discarded) : doc;
}

bool read_bool(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

std::optional<AppLockConfig> parse_config(const std::string& text) {
  // A byte-order mark is not JSON; the parser would skip it.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) return std::nullopt;
  Json doc = parse_rejecting_repeats(text);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;

  AppLockConfig config;
  if (!read_bool(doc, "enabled", config.enabled) ||
      !read_bool(doc, "biometric_enabled", config.biometric_enabled) ||
      !read_bool(doc, "lock_on_launch", config.lock_on_launch) ||
      !read_bool(doc, "lock_on_hide", config.lock_on_hide))
    return std::nullopt;

  if (auto it = doc.find("password_phc"); it != doc.end()) {
    if (it->is_string()) config.password_phc = it->get<std::string>();
    else if (!it->is_null()) return std::nullopt;
  }
  if (auto it = doc.find("idle_secs"); it != doc.end()) {
    if (it->is_number_unsigned()) {
      auto value = it->get<std::uint64_t>();
      if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      config.idle_secs = static_cast<std::uint32_t>(value);
    } else if (it->is_number_integer() && it->get<std::int64_t>() == 0) {
      config.idle_secs = 0;  // "-0"
    } else {
      return std::nullopt;
    }
  }
  return config;
}

}  // namespace

fs::path app_lock_config_path() {
  auto dir = app_data_dir();
  if (!dir) throw std::runtime_error("could not resolve the application config folder");
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) throw std::runtime_error(io_error_text(ec));
  return *dir / kFileName;
}

AppLockConfig load_app_lock_config() {
  fs::path path;
  try {
    path = app_lock_config_path();
  } catch (const std::exception&) {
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
    write_file_atomically(path, app_lock_config_text(config));
  } catch (const fs::filesystem_error& e) {
    throw std::runtime_error(io_error_text(e.code()));
  }
}

}  // namespace orlenta
