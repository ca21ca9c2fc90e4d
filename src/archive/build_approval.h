#pragma once
// The build fingerprint (SHA-256 of the running executable's file) and the marker
// "archive-approved-build" that remembers which build the user let open the keyring.
#include <filesystem>
#include <string>
#include <variant>

#include "archive/crypto.h"

namespace orlenta {

inline constexpr const char* kApprovedBuildMarker = "archive-approved-build";

// A digest, or the system's error text.
using FingerprintResult = std::variant<archive_crypto::Digest, std::string>;

// Of the running executable; computed at the first call and cached for the process,
// failure included.
const FingerprintResult& compute_build_fingerprint();
// SHA-256 of a whole file, read in 8 KiB chunks.
FingerprintResult fingerprint_of_file(const std::filesystem::path& file);

// True only when the marker holds exactly these 32 bytes.
bool marker_approves(const std::filesystem::path& marker, const archive_crypto::Digest& fingerprint);
// Creates or replaces the marker; throws std::filesystem::filesystem_error.
void write_build_approval(const std::filesystem::path& marker,
                          const archive_crypto::Digest& fingerprint);

}  // namespace orlenta
