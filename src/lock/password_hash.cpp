#include "lock/password_hash.h"

#include <argon2.h>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace orlenta {
namespace {

constexpr std::uint32_t kTimeCost = 2;
constexpr std::uint32_t kMemoryKiB = 19456;
constexpr std::uint32_t kLanes = 1;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
constexpr std::size_t kMaxStoredHashBytes = 64;

std::optional<argon2_type> variant_of(std::string_view phc) {
  if (phc.starts_with("$argon2id$")) return Argon2_id;
  if (phc.starts_with("$argon2i$")) return Argon2_i;
  if (phc.starts_with("$argon2d$")) return Argon2_d;
  return std::nullopt;
}

// Bytes encoded by the last field (unpadded base64): the stored output length.
std::size_t stored_hash_bytes(std::string_view phc) {
  auto last = phc.rfind('$');
  return last == std::string_view::npos ? 0 : (phc.size() - last - 1) * 3 / 4;
}

}  // namespace

std::string hash_password_phc(const std::string& password) {
  std::array<unsigned char, kSaltBytes> salt{};
  if (::getentropy(salt.data(), salt.size()) != 0)
    throw std::runtime_error("could not read random bytes for the salt");
  std::vector<char> encoded(argon2_encodedlen(kTimeCost, kMemoryKiB, kLanes, kSaltBytes,
                                              kHashBytes, Argon2_id));
  int rc = argon2id_hash_encoded(kTimeCost, kMemoryKiB, kLanes, password.data(), password.size(),
                                 salt.data(), salt.size(), kHashBytes, encoded.data(),
                                 encoded.size());
  if (rc != ARGON2_OK) throw std::runtime_error(argon2_error_message(rc));
  return std::string(encoded.data());
}

bool verify_password_phc(const std::string& password, const std::string& stored_phc) {
  auto variant = variant_of(stored_phc);
  if (!variant) return false;
  // A NUL inside would let the C parser read a shorter string than we checked.
  if (stored_phc.find('\0') != std::string::npos) return false;
  if (stored_hash_bytes(stored_phc) > kMaxStoredHashBytes) return false;
  // argon2_verify parses the string, recomputes with its parameters and compares the
  // outputs in constant time.
  return argon2_verify(stored_phc.c_str(), password.data(), password.size(), *variant) ==
         ARGON2_OK;
}

}  // namespace orlenta
