/*
 * Checks the fixed application context: the identity and package fields from generate_context,
 * that app_context returns one shared instance, the exact shape of the updater plugin section, and
 * which semantic version strings parse. The updater test decodes the public key twice with a local
 * base64 helper, so it can check the key's layout without comparing the key itself.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace orlenta;

namespace {

// EVP_DecodeBlock reports 3 bytes for every 4 input characters and counts '=' padding as zero
// bytes. The trailing '=' count is therefore subtracted: 8 characters ending in == report 6 bytes,
// of which 4 are real.
std::string base64_decode(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  // A negative count means the text is not base64. The empty result then fails the prefix and size
  // checks that follow.
  if (n < 0) return "";
  // The block decoder counts padding as zero bytes.
  std::size_t padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace

TEST(AppConfig, FixedIdentityAndPackage) {
  const AppContext ctx = generate_context();  // on its own 8 MiB thread, like the start code
  EXPECT_EQ(ctx.config.product_name, "Orlenta Archive");
  EXPECT_EQ(ctx.config.version, "0.1.1");
  EXPECT_EQ(ctx.config.identifier, "com.tovan.orlentaarchive");
  EXPECT_EQ(ctx.config.page_folder, "../settings-ui");
  EXPECT_EQ(ctx.config.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(ctx.package.name, "Orlenta Archive");
  EXPECT_EQ(ctx.package.version, (SemanticVersion{0, 1, 1, "", ""}));
  EXPECT_EQ(ctx.package.package_name, "orlenta-archive");
  EXPECT_EQ(ctx.package.authors, "");
  // Comparing addresses shows that app_context returns the same object on every call.
  EXPECT_EQ(&app_context(), &app_context());
}

TEST(AppConfig, UpdaterSectionHoldsExactlyItsThreeKeys) {
  const Json& plugins = build_generated_context().config.plugins;
  // plugins must hold only updater, and updater only endpoints, requireSignedVersion and pubkey,
  // so any added key fails these size checks.
  ASSERT_EQ(plugins.size(), 1u);
  const Json& updater = plugins.at("updater");
  ASSERT_EQ(updater.size(), 3u);
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  const std::string endpoint = updater.at("endpoints")[0];
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_TRUE(endpoint.ends_with("/latest.json"));
  EXPECT_EQ(updater.at("requireSignedVersion"), true);

  // The public key is the base64 of a whole minisign key file: a comment line, then the
  // Ed25519 key ("Ed", key id, 32-byte key) in base64.
  const std::string pubkey = updater.at("pubkey");
  ASSERT_EQ(pubkey.size(), 152u);
  const std::string file = base64_decode(pubkey);
  ASSERT_EQ(file.rfind("untrusted comment: ", 0), 0u);
  const auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const std::string key_line = file.substr(newline + 1, file.find('\n', newline + 1) - newline - 1);
  const std::string key = base64_decode(key_line);
  // 42 bytes are the two-byte "Ed" tag, an 8-byte key id and the 32-byte key.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(AppConfig, SemanticVersions) {
  EXPECT_EQ(parse_semantic_version("10.20.30"), (SemanticVersion{10, 20, 30, "", ""}));
  EXPECT_EQ(parse_semantic_version("1.0.0-rc.1+build.5"), (SemanticVersion{1, 0, 0, "rc.1", "build.5"}));
  // The refused forms include missing or extra parts, a leading zero, an empty pre-release or
  // build part, an empty identifier, a prefix or leading space, a non-ASCII identifier and a major
  // number too large to hold.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+", "1.2.3-a..b",
                          "v1.2.3", " 1.2.3", "1.2.3-é", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}
