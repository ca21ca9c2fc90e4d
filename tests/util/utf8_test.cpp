/*
 * Tests the UTF-8 helpers: replacing ill-formed bytes, cutting to a number of scalars, trimming
 * Unicode white space, blank checks, validation, decoding and counting. Each case compares exact
 * output bytes for literal inputs.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace orlenta;

TEST(Utf8, IllFormedSequencesBecomeOneReplacementPerMaximalSubpart) {
  // R is U+FFFD in UTF-8; each case counts how many R a bad run yields.
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain ж 😀", "plain ж 😀"},
      {"\xff", R},
      {"a\xC0\x80z", "a" + R + R + "z"},          // overlong
      {"\xED\xA0\x80", R + R + R},                 // surrogate
      {"\xE2\x82", R},                             // cut short
      {"\xE2\x82x", R + "x"},
      {"\xF4\x90\x80\x80", R + R + R + R},         // above U+10FFFF
      {"\xF0\x9F\x98", R},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // \xE2\x82 is a valid prefix cut short, so it is one subpart and gives one R. \xC0 can begin no
  // valid sequence, so \xC0 and \x80 are each their own subpart, giving two R.
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
}

TEST(Utf8, FirstScalarsCountsCharactersNotBytes) {
  EXPECT_EQ(first_scalars("abc", 2), "ab");
  EXPECT_EQ(first_scalars("abc", 5), "abc");
  // ж is two bytes and 😀 four, so counting 2 keeps four bytes and counting 1 keeps four bytes; no
  // sequence is ever split.
  EXPECT_EQ(first_scalars("жжж", 2), "жж");
  EXPECT_EQ(first_scalars("😀😀", 1), "😀");
  EXPECT_EQ(first_scalars("", 3), "");
  EXPECT_EQ(first_scalars("abc", 0), "");
}

TEST(Utf8, TrimsOnlyWhiteSpaceAtBothEnds) {
  // U+3000, U+2003, U+00A0, U+2029 and U+0085 all count as white space and are trimmed with the
  // ASCII ones.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Work  ", "Work"},
      {"\u3000\u2003Ärger\u00a0\u2029", "Ärger"},
      {"a  b", "a  b"},
      {" \t\r\n\u0085", ""},
      {"\u200bzero-width\u200b", "\u200bzero-width\u200b"},  // not white space
      {"caf\xc3", "caf\xc3"},                                 // a cut-off sequence stays
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_unicode_white_space(in), out) << in;
}

TEST(Utf8, TrimStartLeavesTheEndAndBlankMeansOnlyWhiteSpace) {
  EXPECT_EQ(trim_unicode_white_space_start("\u00a0\t(3) x  "), "(3) x  ");
  EXPECT_EQ(trim_unicode_white_space(" \xE2\x82 "), "\xE2\x82");  // a broken sequence is text
  EXPECT_EQ(trim_unicode_white_space("\xC0\xA0x"), "\xC0\xA0x");  // an overlong space is not one
  EXPECT_TRUE(is_blank(""));
  // Blank is true for empty input and for input made only of Unicode white space.
  EXPECT_TRUE(is_blank(" \u3000\u2003\n"));
  EXPECT_FALSE(is_blank(" x "));
}

TEST(Utf8, ValidatesAndCountsScalarValues) {
  EXPECT_TRUE(is_valid_utf8("plain ж 😀"));
  for (const char* bad : {"\xff", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  EXPECT_EQ(decode_utf8("a😀"), (std::vector<char32_t>{U'a', U'\U0001F600'}));
  // a, b, 😀 and ж are four scalars but eight bytes.
  EXPECT_EQ(count_scalars("ab😀ж"), 4u);
  EXPECT_EQ(count_scalars(""), 0u);
}
