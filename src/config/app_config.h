#pragma once
// The application's build-time identity and plugin settings: fixed when the program is
// built, never read from disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace orlenta {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;     // empty: none
  std::string build_metadata;  // empty: none
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH[-pre][+build]"; none when the text is not a semantic version.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string page_folder;
  std::vector<std::string> icons;  // the first also gives the default window icon
  Json plugins;                    // plugin name -> its settings; only "updater"
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
};

// Builds the context from the fixed values; throws std::runtime_error when one of them
// does not parse.
AppContext build_generated_context();

// Runs build_generated_context on its own thread with an 8 MiB stack and hands the result
// back. Stops the process when the thread cannot start ("unable to create thread with 8MiB
// stack") or the context cannot be built (status 101).
AppContext generate_context();

// The context of this process, built on first use.
const AppContext& app_context();

}  // namespace orlenta
