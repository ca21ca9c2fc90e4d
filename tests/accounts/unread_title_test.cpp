#include "accounts/unread_title.h"

#include <gtest/gtest.h>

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
