#pragma once
// Signatures of update packages in the minisign format: Ed25519 over the package (legacy
// form "Ed") or over its BLAKE2b-512 hash ("ED"), plus a global signature over the
// signature and its trusted comment. Failures throw UpdateError with the text to show.
#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlenta {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = true;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The configured key: the base64 text of a whole public-key file.
MinisignKey parse_configured_key(std::string_view base64_key_file);
// The text of a signature file.
MinisignSignature parse_signature(std::string_view text);

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

// The key id matches and the trusted comment carries a valid global signature.
void verify_trusted_comment(const MinisignSignature& signature, const MinisignKey& key);
// BLAKE2b-512, the hash that a prehashed signature signs, over bytes given in pieces.
class Blake2b512 {
 public:
  Blake2b512();
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;
  void update(std::string_view bytes);
  std::string finish();  // the 64-byte hash; once

 private:
  EVP_MD_CTX* ctx_;
};

// verify_trusted_comment, then the signature over the package bytes. `prehash`, when given,
// is the package's BLAKE2b-512 hash computed as it arrived; a prehashed signature is checked
// against it instead of hashing the package again.
void verify_package(const MinisignSignature& signature, const MinisignKey& key,
                    std::string_view package, std::optional<std::string_view> prehash = std::nullopt);

// The "version:" field of a trusted comment (fields separated by tabs or spaces); none
// when the comment states no version.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace orlenta
