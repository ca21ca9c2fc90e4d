/*
 * Checks that random_hex gives two lower-case hex digits per byte, an empty string for zero bytes,
 * and different results for two 16-byte calls.
 */
#include "util/random_hex.h"

#include <gtest/gtest.h>

TEST(RandomHex, GivesTwoLowerCaseHexDigitsPerByteAndNeverRepeats) {
  for (std::size_t bytes : {0u, 1u, 16u, 32u}) {
    const std::string hex = orlenta::random_hex(bytes);
    EXPECT_EQ(hex.size(), 2 * bytes);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  }
  EXPECT_NE(orlenta::random_hex(16), orlenta::random_hex(16));
}
