/*
 * Tests hash_password_phc and verify_password_phc, which store Argon2id password hashes as PHC
 * strings and check passwords against them. Hashing is checked for its exact format and a fresh
 * salt per call; verification is checked against strings the argon2 library itself encodes with
 * other variants and costs, and against damaged or foreign strings. The library's Argon2id is also
 * checked against a fixed known answer.
 */
#include "lock/password_hash.h"

#include <argon2.h>
#include <array>
#include <gtest/gtest.h>
#include <regex>
#include <vector>

using namespace orlenta;

TEST(PasswordHash, WritesArgon2idPhcWithTheFixedParameters) {
  std::string a = hash_password_phc("correct horse");
  std::string b = hash_password_phc("correct horse");
  // The form: variant, version 19, memory 19456 KiB, two passes, one lane, then 22 unpadded base64
  // characters of salt (16 bytes) and 43 of hash (32 bytes).
  static const std::regex form(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  // 97 = 30 characters of parameters, a $, 22 of salt, a $ and 43 of hash.
  EXPECT_EQ(a.size(), 97u);
  EXPECT_NE(a, b);  // fresh salt each time
  EXPECT_TRUE(verify_password_phc("correct horse", a));
  EXPECT_TRUE(verify_password_phc("correct horse", b));
  EXPECT_FALSE(verify_password_phc("correct horse ", a));
  EXPECT_FALSE(verify_password_phc("", a));
}

// The password is taken as raw bytes: no trimming, no Unicode normalisation, and an embedded NUL
// is kept rather than ending the password.
TEST(PasswordHash, EmptyAndNonAsciiPasswordsNeedTheExactBytes) {
  std::string empty = hash_password_phc("");
  EXPECT_TRUE(verify_password_phc("", empty));
  EXPECT_FALSE(verify_password_phc(" ", empty));

  // "é" precomposed versus "e" + combining acute: same text to a reader, other code points.
  std::string composed = hash_password_phc("caf\xC3\xA9");
  EXPECT_TRUE(verify_password_phc("caf\xC3\xA9", composed));
  EXPECT_FALSE(verify_password_phc("cafe\xCC\x81", composed));

  // Built with an explicit length of 5 so the NUL stays inside the std::string instead of cutting
  // it to "ab".
  std::string with_nul = hash_password_phc(std::string("ab\0cd", 5));
  EXPECT_TRUE(verify_password_phc(std::string("ab\0cd", 5), with_nul));
  EXPECT_FALSE(verify_password_phc("ab", with_nul));
}

TEST(PasswordHash, VerifiesWhatTheStoredStringNames) {
  const std::string password = "hunter22";
  const std::array<unsigned char, 16> salt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Argon2 variant, passes, memory, lanes and hash length used to encode one stored string.
  struct Variant {
    argon2_type type;
    std::uint32_t t, m, p;
    std::size_t out;
  };
  // Verification must read every parameter from the string itself, so hashes made with other
  // variants, costs, lane counts and hash lengths from 16 to 64 bytes still verify.
  for (Variant v : {Variant{Argon2_id, 3, 32768, 2, 32}, Variant{Argon2_i, 2, 19456, 1, 32},
                    Variant{Argon2_d, 1, 8192, 4, 16}, Variant{Argon2_id, 2, 8192, 1, 64}}) {
    // argon2_encodedlen sizes the buffer for the encoded string; argon2_hash writes it
    // NUL-terminated, and the std::string built from data() reads up to that NUL.
    std::vector<char> encoded(argon2_encodedlen(v.t, v.m, v.p, salt.size(), v.out, v.type));
    ASSERT_EQ(argon2_hash(v.t, v.m, v.p, password.data(), password.size(), salt.data(),
                          salt.size(), nullptr, v.out, encoded.data(), encoded.size(), v.type,
                          ARGON2_VERSION_13),
              ARGON2_OK);
    std::string phc(encoded.data());
    EXPECT_TRUE(verify_password_phc(password, phc)) << phc;
    EXPECT_FALSE(verify_password_phc("hunter23", phc)) << phc;
  }
}

TEST(PasswordHash, DamagedOrForeignStringsVerifyNothing) {
  const std::string good = hash_password_phc("secret");
  ASSERT_TRUE(verify_password_phc("secret", good));
  // The $ searched from index 30 is the one after "p=1", so this is "$salt$hash".
  const std::string salt_and_hash = good.substr(good.find("$", 30));
  // Every entry must fail: not PHC at all, cut short, missing its hash, salt or a parameter, a
  // salt of non-base64 characters, an unknown variant, another algorithm, a trailing field, an
  // oversize hash, or a NUL put in place of the character at index 20.
  const std::vector<std::string> damaged = {
      "",
      "secret",
      good.substr(0, good.size() - 5),                        // truncated hash
      good.substr(0, good.rfind('$')),                        // no hash
      "$argon2id$v=19$m=19456,t=2,p=1" + good.substr(good.rfind('$')),  // no salt
      "$argon2id$v=19$m=19456,t=2" + salt_and_hash,           // a field missing
      "$argon2id$v=19$m=19456,t=2,p=1$!!!!!!!!!!!!!!!!!!!!!!$" + good.substr(good.rfind('$') + 1),
      "$argon2x" + good.substr(9),                            // unknown variant
      "$scrypt$ln=16,r=8,p=1$aM15713r3Xsvxbi31lqr1Q$nFNh2CVHVjNldFVKDHDlm4CbdRSCdEBsjjJxD+iCs5E",
      good + "$extra",
      // The right string but an output longer than 64 bytes.
      good.substr(0, good.rfind('$') + 1) + std::string(100, 'A'),
      good.substr(0, 20) + std::string(1, '\0') + good.substr(21),
  };
  for (const auto& stored : damaged) EXPECT_FALSE(verify_password_phc("secret", stored)) << stored;
}

// RFC 9106, section 5.3: the library's Argon2id is the standard one.
TEST(PasswordHash, LibraryMatchesTheArgon2idTestVector) {
  // Fixed inputs with 3 passes, 32 KiB, 4 lanes, a secret and associated data, run through
  // argon2_ctx because argon2_hash takes no secret or associated data.
  std::vector<std::uint8_t> password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  std::array<std::uint8_t, 32> tag{};
  argon2_context ctx{};
  ctx.out = tag.data();
  ctx.outlen = tag.size();
  ctx.pwd = password.data();
  ctx.pwdlen = password.size();
  ctx.salt = salt.data();
  ctx.saltlen = salt.size();
  ctx.secret = secret.data();
  ctx.secretlen = secret.size();
  ctx.ad = ad.data();
  ctx.adlen = ad.size();
  ctx.t_cost = 3;
  ctx.m_cost = 32;
  ctx.lanes = 4;
  ctx.threads = 4;
  ctx.version = ARGON2_VERSION_13;
  ASSERT_EQ(argon2_ctx(&ctx, Argon2_id), ARGON2_OK);
  const std::array<std::uint8_t, 32> expected{
      0x0d, 0x64, 0x0d, 0xf5, 0x8d, 0x78, 0x76, 0x6c, 0x08, 0xc0, 0x37, 0xa3, 0x4a, 0x8b, 0x53, 0xc9,
      0xd0, 0x1e, 0xf0, 0x45, 0x2d, 0x75, 0xb6, 0x5e, 0xb5, 0x25, 0x20, 0xe9, 0x6b, 0x01, 0xe6, 0x59};
  EXPECT_EQ(tag, expected);
}
