// The parser against answers recorded from Node's URL (tests/util/make_url_cases.js).
#include <fstream>
#include <gtest/gtest.h>

#include "util/json.h"
#include "util/url.h"

using orlenta::Json;
using orlenta::Url;

namespace {

// Opens the recorded table under TEST_SOURCE_DIR in binary mode so the bytes of the inputs pass
// through unchanged, and keeps only its "cases" array; a missing file makes the parse throw rather
// than yield no cases.
Json load_cases() {
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/util/url_cases.json", std::ios::binary);
  return Json::parse(in)["cases"];
}

// Builds the search text the table records: an absent query and an empty one both give "",
// otherwise "?" goes before it, so query "a=1" gives "?a=1". hash_of does the same with "#".
std::string search_of(const Url& u) { return u.query() && !u.query()->empty() ? "?" + *u.query() : ""; }
std::string hash_of(const Url& u) {
  return u.fragment() && !u.fragment()->empty() ? "#" + *u.fragment() : "";
}

}  // namespace

TEST(UrlCases, MatchNodesUrl) {
  Json cases = load_cases();
  ASSERT_GT(cases.size(), 200u);
  for (const auto& c : cases) {
    std::string input = c["input"];
    // Every expectation below carries the input, and the base if there is one, so a failing case
    // can be found in the table.
    SCOPED_TRACE("input: " + Json(input).dump() + (c.contains("base") ? " base: " + c["base"].dump() : ""));
    std::optional<Url> url;
    if (c.contains("base")) {
      auto base = Url::parse(c["base"].get<std::string>());
      if (!base) {
        ADD_FAILURE() << "base did not parse";
        continue;
      }
      // A case with a base is resolved against that base, because the recorded answers were
      // computed relative to it.
      url = base->resolve(input);
    } else {
      url = Url::parse(input);
    }
    if (c.value("failure", false)) {
      // The message is streamed only when the expectation fails, which is when url holds a value,
      // so href() is never called on an empty optional.
      EXPECT_FALSE(url) << "parsed as " << url->href();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "expected " << c["href"];
      continue;
    }
    EXPECT_EQ(url->href(), c["href"]);
    auto again = Url::parse(url->href());  // a serialized URL reads back as itself
    EXPECT_TRUE(again && again->href() == url->href());
    if (c.contains("node_departs")) continue;  // only the standard's href is known
    EXPECT_EQ(url->scheme() + ":", c["protocol"]);
    EXPECT_EQ(url->username(), c["username"]);
    EXPECT_EQ(url->password(), c["password"]);
    EXPECT_EQ(url->host().value_or(""), c["hostname"]);
    // A URL with no port compares equal to the table's empty string.
    EXPECT_EQ(url->port() ? std::to_string(*url->port()) : "", c["port"]);
    EXPECT_EQ(url->path(), c["pathname"]);
    EXPECT_EQ(search_of(*url), c["search"]);
    EXPECT_EQ(hash_of(*url), c["hash"]);
    EXPECT_EQ(url->origin(), c["origin"]);
    std::vector<std::pair<std::string, std::string>> pairs;
    // Each recorded pair is a two-element array of name and value, in query order.
    for (const auto& p : c["pairs"]) pairs.emplace_back(p[0], p[1]);
    EXPECT_EQ(url->query_pairs(), pairs);
  }
}
