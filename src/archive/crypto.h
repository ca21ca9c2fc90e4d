#pragma once
// The archive's cryptography: SHA-256, the system's secure random source and
// AES-256-GCM sealing (12-byte nonce, 16-byte tag appended, no associated data).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orlenta::archive_crypto {

using Key = std::array<std::uint8_t, 32>;
using Digest = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

Digest sha256(std::string_view bytes);
// The digest of the pieces one after the other, without joining them first.
Digest sha256(std::initializer_list<std::string_view> pieces);
std::string to_hex(const Digest& digest);
// Fills `out` from getentropy; false when the source fails.
bool secure_random(std::uint8_t* out, std::size_t size);

struct Sealed {
  std::string nonce;       // 12 bytes
  std::string ciphertext;  // encrypted bytes followed by the tag
};
// A fresh nonce per call; none when the random source or the cipher fails.
std::optional<Sealed> seal(const Key& key, std::string_view plaintext);
// None when the nonce is not 12 bytes, the text is shorter than a tag, or the tag is wrong.
std::optional<std::string> open(const Key& key, std::string_view nonce, std::string_view ciphertext);
// The same into `plain`, whose buffer is reused; false (and `plain` unspecified) on failure.
bool open_into(const Key& key, std::string_view nonce, std::string_view ciphertext,
               std::string& plain);

// The cipher is fetched once per process; each thread seals and opens with a context of
// its own, set up afresh with each key and nonce. This names the calling thread's one.
const void* this_thread_cipher_context();

}  // namespace orlenta::archive_crypto
