#pragma once
// The update manifest: {"version": "1.2.3", "notes": "…" or null, "url": "https://…",
// "signature": "<minisign signature file text>"}; other keys are ignored.
#include <optional>
#include <string_view>

#include "updates/release.h"

namespace orlenta {

// The most a manifest may hold; a longer answer is a failed check.
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

// The release the manifest offers when its version is newer than the running one; none when
// it is the same or older. Throws UpdateError for a malformed manifest or a signature whose
// trusted comment fails the configured key or the signed-version rule.
std::optional<Release> release_from_manifest(std::string_view text, const UpdaterConfig& config);

// The whole check of a downloaded package: its signature under the configured key, the
// signed-version rule, and a version newer than the running one. `prehash`, when given, is
// the package's BLAKE2b-512 hash computed as it arrived (see verify_package). Throws UpdateError.
void verify_release_package(const Release& release, std::string_view package,
                            const UpdaterConfig& config,
                            std::optional<std::string_view> prehash = std::nullopt);

}  // namespace orlenta
