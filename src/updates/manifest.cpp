/*
 * Turns a manifest's JSON text into a Release and decides whether it may be offered or installed.
 * Both public entry points reject a version that does not parse or is not newer than the running
 * one, then parse the configured key and the release's signature. release_from_manifest checks
 * only the signed trusted comment, while verify_release_package checks the package bytes as well.
 * Both finish by matching the version stated in the trusted comment against the announced one.
 */
#include "updates/manifest.h"

#include <stdexcept>

#include "commands/json_decode.h"
#include "config/app_config.h"
#include "updates/minisign.h"
#include "updates/update_error.h"
#include "updates/version_order.h"

namespace orlenta {
namespace {

const RecordFields kFields = {{"", {"version", "notes", "url", "signature"}}};

// Any std::invalid_argument raised while parsing, including the missing-field error below, is
// rethrown as an UpdateError with the manifest prefix.
Release parse_manifest(std::string_view text) {
  try {
    const Json doc = parse_json_strict(text, kFields);
    if (!doc.is_object()) throw_invalid_type(doc, "a manifest object");
    Release release;
    for (const char* key : {"version", "url", "signature"})
      if (!doc.contains(key)) throw std::invalid_argument(std::string("missing field `") + key + "`");
    release.version = decode_string(doc["version"]);
    release.download_url = decode_string(doc["url"]);
    release.signature = decode_string(doc["signature"]);
    // notes may be absent or JSON null; either way release.notes keeps its default.
    if (auto it = doc.find("notes"); it != doc.end() && !it->is_null())
      release.notes = decode_string(*it);
    return release;
  } catch (const std::invalid_argument& e) {
    throw UpdateError(std::string("Invalid update manifest: ") + e.what());
  }
}

SemanticVersion version_of(const std::string& text) {
  auto v = parse_semantic_version(text);
  if (!v) throw UpdateError("Invalid update manifest: `" + text + "` is not a semantic version");
  return *v;
}

bool newer_than_running(const SemanticVersion& version, const UpdaterConfig& config) {
  const auto running = parse_semantic_version(config.current_version);
  if (!running) throw UpdateError("The running version is not a semantic version");
  return compare_versions(version, *running) > 0;
}

void check_signed_version(const MinisignSignature& signature, const Release& release,
                          const UpdaterConfig& config) {
  const auto stated = signed_version(signature.trusted_comment);
  if (!stated) {
    // A comment with no version field passes unless require_signed_version is set.
    if (!config.require_signed_version) return;
    throw UpdateError(
        "The update signature does not specify the version it was signed for, which "
        "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
        "`requireSignedVersion`.");
  }
  // The versions are compared as exact text, so only the very string that was signed matches the
  // announced version.
  if (*stated != release.version)
    throw UpdateError("The update was signed for version " + *stated +
                      " but the update endpoint announced version " + release.version +
                      ". The endpoint response may have been tampered with to force installing a "
                      "different release.");
}

}  // namespace

std::optional<Release> release_from_manifest(std::string_view text, const UpdaterConfig& config) {
  Release release = parse_manifest(text);
  // An equal or older version returns no release before any signature work; a version that does
  // not parse throws first.
  if (!newer_than_running(version_of(release.version), config)) return std::nullopt;
  const MinisignKey key = parse_configured_key(config.public_key);
  const MinisignSignature signature = parse_signature(release.signature);
  verify_trusted_comment(signature, key);
  check_signed_version(signature, release, config);
  return release;
}

void verify_release_package(const Release& release, std::string_view package,
                            const UpdaterConfig& config, std::optional<std::string_view> prehash) {
  if (!newer_than_running(version_of(release.version), config))
    throw UpdateError("The update version " + release.version +
                      " is not newer than the running version " + config.current_version);
  const MinisignKey key = parse_configured_key(config.public_key);
  const MinisignSignature signature = parse_signature(release.signature);
  verify_package(signature, key, package, prehash);
  check_signed_version(signature, release, config);
}

}  // namespace orlenta
