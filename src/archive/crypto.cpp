#include "archive/crypto.h"

#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

namespace orlenta::archive_crypto {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_context() { return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free}; }

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Digest sha256(std::string_view bytes) {
  Digest out{};
  EVP_Digest(bytes.data(), bytes.size(), out.data(), nullptr, EVP_sha256(), nullptr);
  return out;
}

std::string to_hex(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (auto b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

bool secure_random(std::uint8_t* out, std::size_t size) {
  // getentropy gives at most 256 bytes per call.
  while (size > 0) {
    std::size_t chunk = size < 256 ? size : 256;
    if (::getentropy(out, chunk) != 0) return false;
    out += chunk;
    size -= chunk;
  }
  return true;
}

std::optional<Sealed> seal(const Key& key, std::string_view plaintext) {
  Sealed sealed;
  sealed.nonce.resize(kNonceSize);
  if (!secure_random(reinterpret_cast<std::uint8_t*>(sealed.nonce.data()), kNonceSize))
    return std::nullopt;
  auto ctx = new_context();
  if (!ctx) return std::nullopt;
  sealed.ciphertext.resize(plaintext.size() + kTagSize);
  auto* out = reinterpret_cast<unsigned char*>(sealed.ciphertext.data());
  int written = 0, tail = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                         bytes_of(sealed.nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &written, bytes_of(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + written + tail) != 1)
    return std::nullopt;
  sealed.ciphertext.resize(static_cast<std::size_t>(written + tail) + kTagSize);
  return sealed;
}

std::optional<std::string> open(const Key& key, std::string_view nonce,
                                std::string_view ciphertext) {
  if (nonce.size() != kNonceSize || ciphertext.size() < kTagSize) return std::nullopt;
  auto ctx = new_context();
  if (!ctx) return std::nullopt;
  const std::size_t body = ciphertext.size() - kTagSize;
  std::string tag(ciphertext.substr(body));
  std::string plain(body, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int written = 0, tail = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes_of(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &written, bytes_of(ciphertext), static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + written, &tail) != 1)
    return std::nullopt;
  plain.resize(static_cast<std::size_t>(written + tail));
  return plain;
}

}  // namespace orlenta::archive_crypto
