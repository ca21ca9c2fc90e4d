// What the Node table cannot carry: bytes that are not UTF-8, default ports, form data.
#include <gtest/gtest.h>

#include "util/url.h"

using orlenta::parse_form_data;
using orlenta::Url;

TEST(Url, BrokenUtf8ReadsAsReplacementCharacters) {
  // The literal is split after \xff because "\xffb" would read as a single hex escape. Each
  // ill-formed run becomes one U+FFFD, and that is percent-encoded as its three UTF-8 bytes EF BF
  // BD.
  auto url = Url::parse("https://h/a\xff" "b?\xc3(#\xe2\x82");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://h/a%EF%BF%BDb?%EF%BF%BD(#%EF%BF%BD");
  // U+FFFD is not allowed in a domain.
  EXPECT_FALSE(Url::parse("https://a\xff.com/"));
  // A percent escape that decodes to the same byte in a host is refused just as the raw byte is.
  EXPECT_FALSE(Url::parse("https://a%ff.com/"));
}

TEST(Url, PortOrDefault) {
  // With no port written the scheme's default is returned, and an explicit :443 gives the same
  // answer.
  EXPECT_EQ(Url::parse("https://h/")->port_or_default(), 443);
  EXPECT_EQ(Url::parse("https://h:443/")->port_or_default(), 443);
  EXPECT_EQ(Url::parse("http://h:8080/")->port_or_default(), 8080);
  EXPECT_EQ(Url::parse("ftp://h/")->port_or_default(), 21);
  // A scheme with no known default and no port gives nullopt, while an explicit port is returned
  // for any scheme.
  EXPECT_EQ(Url::parse("whatsapp://send")->port_or_default(), std::nullopt);
  EXPECT_EQ(Url::parse("foo://h:5/")->port_or_default(), 5);
}

TEST(Url, OpaquePathAndHostAreKeptApart) {
  // With no "//" after the scheme, the rest is an opaque path and there is no host. With "//", the
  // same word becomes the host and the path is empty.
  auto opaque = Url::parse("whatsapp:send?phone=1");
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_FALSE(opaque->host());
  auto hosted = Url::parse("whatsapp://send?phone=1");
  ASSERT_TRUE(hosted);
  EXPECT_FALSE(hosted->has_opaque_path());
  EXPECT_EQ(hosted->host(), "send");
  EXPECT_EQ(hosted->path(), "");
}

TEST(Url, ResolvesTheEventStreamNextToTheManifest) {
  auto endpoint = Url::parse("https://updates.example.com/app/latest.json");
  ASSERT_TRUE(endpoint);
  // A relative name replaces the last path segment: latest.json goes and app/ stays, so the origin
  // cannot change.
  auto events = endpoint->resolve("events");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->href(), "https://updates.example.com/app/events");
  EXPECT_EQ(events->origin(), endpoint->origin());
}

TEST(FormData, SplitsDecodesAndSkipsEmptyPieces) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parse_form_data(""), Pairs{});
  EXPECT_EQ(parse_form_data("&&"), Pairs{});
  // "+" reads as a space in names and values alike. "=" alone gives an empty name and value, "e"
  // alone an empty value, and the empty pieces between "&&" are dropped.
  EXPECT_EQ(parse_form_data("a+b=c+d&=&e"), (Pairs{{"a b", "c d"}, {"", ""}, {"e", ""}}));
  EXPECT_EQ(parse_form_data("x=%3D%26&y=a=b"), (Pairs{{"x", "=&"}, {"y", "a=b"}}));
  // The invalid escape %zz stays literal, while a lone %ff decodes to a byte that is not UTF-8 and
  // so becomes U+FFFD.
  EXPECT_EQ(parse_form_data("%zz=%F0%9F%98%80&%ff"), (Pairs{{"%zz", "\xF0\x9F\x98\x80"}, {"\xEF\xBF\xBD", ""}}));
  EXPECT_EQ(parse_form_data("te%78t"), (Pairs{{"text", ""}}));
}
