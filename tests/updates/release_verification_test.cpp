// The version rule, the manifest, and the signature checks every package must pass.
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "support/temp_home.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/update_error.h"
#include "updates/version_order.h"
#include "updates/signing.h"
#include "util/base64.h"
#include "util/json.h"

namespace orlenta {
namespace {

using test::minisign_sign;

// Dereferences both parses, so both arguments must be valid versions. Gives negative, zero or
// positive.
int order(const char* a, const char* b) {
  return compare_versions(*parse_semantic_version(a), *parse_semantic_version(b));
}

TEST(VersionOrder, FollowsSemanticVersionPrecedence) {
  struct Case { const char* lower; const char* higher; };
  // Numeric identifiers compare as numbers (beta.2 < beta.11) and below alphanumeric ones (alpha.1
  // < alpha.beta). "1a" counts as alphanumeric, and a pre-release ranks below its release.
  for (const auto& c : std::vector<Case>{{"0.1.1", "0.2.0"},
                                         {"0.9.9", "1.0.0"},
                                         {"1.0.0", "1.0.10"},
                                         {"1.0.0-rc.1", "1.0.0"},
                                         {"1.0.0-alpha", "1.0.0-alpha.1"},
                                         {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                                         {"1.0.0-beta.2", "1.0.0-beta.11"},
                                         {"1.0.0-rc.1", "1.0.0-rc.1a"}}) {
    EXPECT_LT(order(c.lower, c.higher), 0) << c.lower << " < " << c.higher;
    EXPECT_GT(order(c.higher, c.lower), 0) << c.higher << " > " << c.lower;
  }
  // Build metadata after "+" does not affect precedence.
  EXPECT_EQ(order("1.2.3+build.7", "1.2.3"), 0);
}

class ReleaseVerification : public ::testing::Test {
 protected:
  UpdaterConfig config() const {
    // The running version is 0.1.1, which every offered release must exceed.
    return {"https://updates.example.org/latest.json", test::test_public_key(), true, "0.1.1", ""};
  }
  std::string manifest(const std::string& version, const std::string& signature) const {
    return Json{{"version", version}, {"notes", "Fixes"}, {"url", "https://updates.example.org/p.tar.gz"},
                {"signature", signature}}.dump();
  }
  // Signs with the default test key, with `comment` as the trusted comment.
  std::string sign(const std::string& bytes, const std::string& comment) {
    return minisign_sign(home.root(), bytes, comment);
  }
  // The error text of verifying `package` against `release`, "" when it passes.
  std::string package_error(const Release& release, const std::string& package) {
    try {
      verify_release_package(release, package, config());
      return "";
    } catch (const UpdateError& e) {
      return e.what();
    }
  }
  test::TempHome home;
  const std::string package = "package bytes \x01\x02";
};

TEST_F(ReleaseVerification, ANewerSignedReleaseIsOfferedAndItsPackageVerifies) {
  // Both the current and the legacy signature form must verify; the trusted comment names the same
  // version as the manifest.
  for (bool legacy : {false, true}) {
    const std::string sig =
        minisign_sign(home.root(), package, "timestamp:1\tversion:0.2.0", test::test_key_dir() / "test-key.sec", legacy);
    const auto release = release_from_manifest(manifest("0.2.0", sig), config());
    ASSERT_TRUE(release) << "legacy " << legacy;
    EXPECT_EQ(release->version, "0.2.0");
    EXPECT_EQ(release->notes, "Fixes");
    EXPECT_EQ(package_error(*release, package), "") << "legacy " << legacy;
  }
}

TEST_F(ReleaseVerification, TheSameOrAnOlderVersionIsNeverOffered) {
  // Equal, older, a pre-release of the same version, and the same version with build metadata are
  // all not newer.
  for (const char* version : {"0.1.1", "0.1.0", "0.1.1-rc.1", "0.1.1+rebuild"}) {
    const std::string sig = sign(package, std::string("version:") + version);
    EXPECT_FALSE(release_from_manifest(manifest(version, sig), config())) << version;
    // A replayed release that reaches the package check anyway is refused there.
    Release release{version, std::nullopt, "https://updates.example.org/p.tar.gz", sig};
    EXPECT_EQ(package_error(release, package),
              std::string("The update version ") + version + " is not newer than the running version 0.1.1");
  }
}

TEST_F(ReleaseVerification, TamperedReleasesAreRefusedWithTheirTexts) {
  const std::string good = sign(package, "timestamp:1\tversion:0.2.0");
  const auto other_key = test::minisign_new_key(home.root());
  const std::string by_other_key = minisign_sign(home.root(), package, "version:0.2.0", other_key);

  // Another key id in the signature line (bytes 2..9 of the decoded line).
  std::string other_id = good;
  {
    // Start and end of the second line of the signature text, which holds the base64 signature
    // line.
    const auto start = other_id.find('\n') + 1, end = other_id.find('\n', start);
    std::string line = *decode_base64_strict(other_id.substr(start, end - start));
    line[2] ^= 0x01;
    other_id.replace(start, end - start, encode_base64(line));
  }
  std::string changed_comment = good;
  // Changes the trusted comment without re-signing it; "timestamp:1" is 11 characters.
  changed_comment.replace(changed_comment.find("timestamp:1"), 11, "timestamp:2");
  std::string changed_package = package;
  // Flips one bit of byte 3 so the package no longer matches a valid signature.
  changed_package[3] ^= 0x20;

  // Only a prefix, because the key ids in the message vary from case to case.
  const std::string wrong_key_prefix = "The update was signed with another key (key id ";
  struct Case {
    const char* name;
    std::string signature;
    std::string version;
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"one changed package byte", good, "0.2.0", changed_package,
       "The update package does not match its signature"},
      {"a changed trusted comment", changed_comment, "0.2.0", package,
       "The trusted comment of the update signature is not signed by the update key"},
      {"another key", by_other_key, "0.2.0", package, wrong_key_prefix},
      {"another key id", other_id, "0.2.0", package, wrong_key_prefix},
      {"no version in the signature", sign(package, "timestamp:1"), "0.2.0", package,
       "The update signature does not specify the version it was signed for, which "
       "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
       "`requireSignedVersion`."},
      {"a version that differs from the manifest's", sign(package, "version:0.3.0"), "0.2.0", package,
       "The update was signed for version 0.3.0 but the update endpoint announced version 0.2.0. "
       "The endpoint response may have been tampered with to force installing a different release."},
      {"not a signature", "hello", "0.2.0", package, "Invalid update signature"},
  };
  for (const auto& c : cases) {
    Release release{c.version, std::nullopt, "https://updates.example.org/p.tar.gz", c.signature};
    EXPECT_TRUE(package_error(release, c.bytes).starts_with(c.error))
        << c.name << ": " << package_error(release, c.bytes);
    // The manifest check already refuses what it can see without the package.
    if (c.bytes == package && c.name != std::string("one changed package byte")) {
      try {
        (void)release_from_manifest(manifest(c.version, c.signature), config());
        ADD_FAILURE() << c.name << " passed the manifest check";
      } catch (const UpdateError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << c.name << ": " << e.what();
      }
    }
  }
}

TEST_F(ReleaseVerification, MalformedManifestsAreCheckFailures) {
  struct Case { std::string text; std::string error; };
  // Each malformed manifest throws with exactly this text.
  for (const auto& c : std::vector<Case>{
           {"[]", "Invalid update manifest: invalid type: sequence, expected a manifest object"},
           {R"({"version":"0.2.0","url":"https://u/p"})", "Invalid update manifest: missing field `signature`"},
           {R"({"version":"two","url":"https://u/p","signature":"s"})",
            "Invalid update manifest: `two` is not a semantic version"},
           {R"({"version":"0.2.0","version":"0.3.0","url":"u","signature":"s"})",
            "Invalid update manifest: duplicate field `version`"},
       }) {
    try {
      (void)release_from_manifest(c.text, config());
      ADD_FAILURE() << c.text;
    } catch (const UpdateError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

TEST(MinisignKey, TheProductKeyParsesAndItsIdIsTheOneItsFileNames) {
  // The updater key configured for the app must parse and report this key id, while a text that is
  // not a key throws UpdateError.
  const auto key = parse_configured_key(app_context().config.plugins["updater"]["pubkey"].get<std::string>());
  EXPECT_EQ(key_id_text(key.key_id), "8FE27BF64E01FD9F");
  EXPECT_THROW(parse_configured_key("bm90IGEga2V5"), UpdateError);
}

}  // namespace
}  // namespace orlenta
