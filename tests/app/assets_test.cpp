#include "app/assets.h"

#include <gtest/gtest.h>

#include <array>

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

TEST(AssetLookup, EmbeddedTableHoldsThePageFolderWithLeadingSlashes) {
  for (const EmbeddedAsset& a : embedded_asset_table()) EXPECT_EQ(a.key.front(), '/') << a.key;
}

}  // namespace
}  // namespace orlenta
