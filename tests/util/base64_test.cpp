/*
 * Checks that decode_base64_strict accepts only padded, standard-alphabet base64 with no extra
 * characters and no unused bits set, and returns nullopt for everything else. Empty input decodes
 * to empty bytes.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

using orlenta::decode_base64_strict;

TEST(Base64Strict, AcceptsOnlyCanonicalStandardBase64) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"T2dnUw==", std::string("OggS")},
      {"SUQz", std::string("ID3")},
      {"/+A=", std::string("\xff\xe0")},
      {"T2dnUw", std::nullopt},        // padding missing
      {"T2dnUw=", std::nullopt},       // padding short
      {"T2dn Uw==", std::nullopt},     // white space
      {"T2dnUw==\n", std::nullopt},    // line end
      {"T2dnUx==", std::nullopt},      // unused bits set: not canonical
      {"_-A=", std::nullopt},          // URL-safe alphabet
      {"data:audio/ogg;base64,T2dnUw==", std::nullopt},
      {"T2=nUw==", std::nullopt},      // padding inside
      {"====", std::nullopt},
  };
  // Comparing optionals keeps a refusal (nullopt) distinct from a successful decode to an empty
  // string.
  for (const auto& c : cases) EXPECT_EQ(decode_base64_strict(c.text), c.bytes) << c.text;
}
