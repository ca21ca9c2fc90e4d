#pragma once
// The application updater: asks the manifest endpoint for a release, downloads and verifies
// its package, and installs it. Failures throw UpdateError with the text to show.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "updates/release.h"

namespace orlenta {

// The most a package may hold; a larger one fails the download.
inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;

// Per received chunk: its length and the size the server announced (none when it did not).
using DownloadProgress = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

class Updater {
 public:
  virtual ~Updater() = default;
  // The newer release the manifest offers, or none.
  virtual std::optional<Release> check() = 0;
  // The package bytes, verified against the release's signature.
  virtual std::string download(const Release& release, const DownloadProgress& progress) = 0;
  // Replaces the install tree with the package's.
  virtual void install(const Release& release, std::string_view package) = 0;
};

// The updater over HTTPS for the install tree at `install_root` (bin/ and share/).
// Throws UpdateError when the configuration is unusable.
std::unique_ptr<Updater> make_network_updater(UpdaterConfig config,
                                              std::filesystem::path install_root,
                                              std::string executable_name);

}  // namespace orlenta
