#include "accounts/unread_title.h"

#include <gtest/gtest.h>

#include "accounts/unicode_space.h"

using namespace orlenta;

TEST(UnreadTitle, ReadsTheCountTheWebClientPutsFirst) {
  const std::vector<std::pair<std::string, std::uint32_t>> cases = {
      {"(3) WhatsApp", 3},
      {"  (12) x", 12},
      {"\u00a0\t(7) WhatsApp", 7},  // Unicode white space before the count
      {"WhatsApp", 0},
      {"WhatsApp (3)", 0},
      {"(1a)", 1},
      {"()", 0},
      {"(", 0},
      {"", 0},
      {"(0003)", 3},
      {"(4294967295)", 4294967295u},
      {"(4294967296)", 0},
      {"(99999999999)", 0},
      {"(000000000000000000001)", 1},
  };
  for (const auto& [title, count] : cases) EXPECT_EQ(unread_count_from_title(title), count) << title;
}

TEST(UnicodeSpace, TrimsOnlyWhiteSpaceAtBothEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Work  ", "Work"},
      {"\u3000\u2003Ärger\u00a0\u2029", "Ärger"},
      {"a  b", "a  b"},
      {" \t\r\n\u0085", ""},
      {"\u200bzero-width\u200b", "\u200bzero-width\u200b"},  // not white space
      {"caf\xc3", "caf\xc3"},                                 // a cut-off sequence stays
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_unicode_space(in), out) << in;
}
