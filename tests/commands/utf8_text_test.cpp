/*
 * Checks to_valid_utf8, which keeps well-formed text (NUL bytes included) and replaces each
 * maximal ill-formed subpart with one replacement character, and first_scalars, which keeps the
 * first n code points, not the first n bytes.
 */
#include "commands/utf8_text.h"

#include <gtest/gtest.h>

using namespace orlenta;

TEST(Utf8Text, IllFormedSequencesBecomeOneReplacementPerMaximalSubpart) {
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
  // The three surrogate bytes give three replacements because the second byte is out of range
  // after the lead byte, so each byte stands alone. The cut-short E2 82 gives only one because it
  // is a valid prefix that simply ends.
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
}

TEST(Utf8Text, FirstScalarsCountsCharactersNotBytes) {
  EXPECT_EQ(first_scalars("abc", 2), "ab");
  EXPECT_EQ(first_scalars("abc", 5), "abc");
  EXPECT_EQ(first_scalars("жжж", 2), "жж");
  EXPECT_EQ(first_scalars("😀😀", 1), "😀");
  EXPECT_EQ(first_scalars("", 3), "");
  EXPECT_EQ(first_scalars("abc", 0), "");
}
