#include "util/url_scheme.h"

#include <gtest/gtest.h>

#include "util/url.h"

using namespace orlenta;

namespace {

// The scheme read without parsing is the parser's own, for every address the filters meet.
TEST(UrlScheme, ReadsTheSchemeAsTheParserDoes) {
  for (const char* text : {"data:text/plain,hi", " \t DaTa:,x", "fi\nle:///etc/passwd", "FILE:///x", "about:blank",
                           "view-source:https://example.org/", "mailto:a@b.c", "a+b-c.d:x", "https://example.org/"}) {
    const auto parsed = Url::parse(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(url_scheme(text), parsed->scheme()) << text;
  }
  for (const char* text : {"", "not a url", "1abc:x", "noscheme", ":x", "-a:x"}) EXPECT_EQ(url_scheme(text), "") << text;
  // A long run of letters is never copied whole to find its end.
  EXPECT_EQ(url_scheme(std::string(kLongestScheme - 1, 'a') + ":x"), std::string(kLongestScheme - 1, 'a'));
  EXPECT_EQ(url_scheme(std::string(50 << 20, 'a') + ":x"), "");
}

// A long address is kept as a bounded stand-in that still tells it apart from its neighbours.
TEST(UrlScheme, KeysAreBoundedAndTellLongAddressesApart) {
  EXPECT_EQ(url_key("https://example.org/a"), "https://example.org/a");
  const std::string long_one = "data:text/plain," + std::string(50 << 20, 'a');
  std::string other_end = long_one;
  other_end.back() = 'b';
  EXPECT_LE(url_key(long_one).size(), kUrlKeyWhole);
  EXPECT_NE(url_key(long_one), url_key(other_end));
  EXPECT_NE(url_key(long_one), url_key(long_one + "a"));
  EXPECT_EQ(url_key(long_one), url_key(std::string(long_one)));
}

}  // namespace
