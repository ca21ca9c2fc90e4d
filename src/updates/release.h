#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace orlenta {

struct DownloadStallLimit {
  long bytes_per_second = 1024;
  std::chrono::seconds time{30};
};

// How the updater is set up: from the build-time configuration, plus the running version.
struct UpdaterConfig {
  std::string endpoint;
  std::string public_key;  // base64 of a minisign public-key file
  bool require_signed_version = true;
  std::string current_version;
  std::string ca_file;  // empty: the system's trust store (tests point it at their own CA)
  // A package download slower than this has stalled and fails, instead of holding the
  // download until its total time limit.
  DownloadStallLimit download_stall{};
};

// A release the manifest offers and the version rule accepted.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;  // the text of the minisign signature file
  std::chrono::seconds timeout{15};
};

}  // namespace orlenta
