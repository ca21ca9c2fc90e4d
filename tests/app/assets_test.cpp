#include "app/assets.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

namespace orlenta {
namespace {

constexpr std::array<EmbeddedAsset, 4> kTable{{
    {"/index.html", "settings page"},
    {"/lock.html", "lock page"},
    {"/main.js", "script"},
    {"/style.css", "style"},
}};

TEST(AssetLookup, FollowsTheLookupOrder) {
  struct Case {
    const char* request;
    const char* key;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"lock.html", "/lock.html"},
           {"/lock.html", "/lock.html"},
           {"lock", "/lock.html"},          // the ".html" step
           {"/lock/", "/lock.html"},        // one trailing slash dropped
           {"/lo%63k.html", "/lock.html"},  // percent-decoded
           {"", "/index.html"},
           {"/", "/index.html"},
           {"/nothing.js", "/index.html"},  // unknown names serve the settings page
           {"/main.js", "/main.js"},
       }) {
    auto hit = lookup_asset(kTable, c.request);
    ASSERT_TRUE(hit) << c.request;
    EXPECT_EQ(hit->key, c.key) << c.request;
  }
}

TEST(AssetLookup, ContentTypesFollowTheFileName) {
  EXPECT_EQ(lookup_asset(kTable, "lock")->content_type, "text/html");
  EXPECT_EQ(lookup_asset(kTable, "main.js")->content_type, "text/javascript");
  EXPECT_EQ(lookup_asset(kTable, "style.css")->content_type, "text/css");
  EXPECT_EQ(lookup_asset(kTable, "main.js")->bytes, "script");
}

TEST(AssetLookup, NothingWithoutAnIndex) {
  constexpr std::array<EmbeddedAsset, 1> only_lock{{{"/lock.html", "x"}}};
  EXPECT_FALSE(lookup_asset(only_lock, "other"));
  EXPECT_FALSE(lookup_asset({}, "index.html"));
}

TEST(AssetLookup, EmbeddedTableHoldsEveryPageFileByteForByte) {
  const std::filesystem::path folder = std::filesystem::path(TEST_SOURCE_DIR) / ".." / "settings-ui";
  std::size_t files = 0;
  if (std::filesystem::exists(folder))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) ++files;
  EXPECT_EQ(embedded_asset_table().size(), files);
  for (const EmbeddedAsset& a : embedded_asset_table()) {
    ASSERT_EQ(a.key.front(), '/') << a.key;
    std::ifstream in(folder / std::string(a.key.substr(1)), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(a.bytes, bytes) << a.key;
  }
}

}  // namespace
}  // namespace orlenta
