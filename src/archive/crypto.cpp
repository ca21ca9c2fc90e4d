#include "archive/crypto.h"

#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace orlenta::archive_crypto {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Fetching an algorithm searches the provider tables, so each is fetched once; a failed
// fetch stays null and every use of it fails.
const EVP_CIPHER* aes_256_gcm() {
  static const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
      EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr), &EVP_CIPHER_free);
  return cipher.get();
}

const EVP_MD* sha256_digest() {
  static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(
      EVP_MD_fetch(nullptr, "SHA2-256", nullptr), &EVP_MD_free);
  return md.get();
}

// A context holds the key schedule and the running state of one operation, so threads
// never share one. Setting up a key costs more than the sealing of a short text, so a
// context keeps its key until a call brings another.
class ThreadCipher {
 public:
  ThreadCipher() = default;
  ThreadCipher(const ThreadCipher&) = delete;
  ThreadCipher& operator=(const ThreadCipher&) = delete;
  ~ThreadCipher() { OPENSSL_cleanse(key_.data(), key_.size()); }

  EVP_CIPHER_CTX* context() const { return ctx_.get(); }

  // Ready for one operation under `key` and `nonce`, encrypting or decrypting.
  bool start(const Key& key, const unsigned char* nonce, bool encrypt) {
    const EVP_CIPHER* cipher = aes_256_gcm();
    if (!ctx_ || !cipher) return false;
    const bool same_key = keyed_ && key == key_;
    keyed_ = false;
    if (EVP_CipherInit_ex2(ctx_.get(), same_key ? nullptr : cipher, same_key ? nullptr : key.data(),
                           nonce, encrypt ? 1 : 0, nullptr) != 1)
      return false;
    key_ = key;
    keyed_ = true;
    return true;
  }

 private:
  CipherContext ctx_{EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
  Key key_{};
  bool keyed_ = false;
};

ThreadCipher& thread_cipher() {
  thread_local ThreadCipher cipher;
  return cipher;
}

EVP_MD_CTX* digest_context() {
  thread_local DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  return ctx.get();
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Digest sha256(std::string_view bytes) { return sha256({bytes}); }

Digest sha256(std::initializer_list<std::string_view> pieces) {
  Digest out{};
  EVP_MD_CTX* ctx = digest_context();
  EVP_DigestInit_ex2(ctx, sha256_digest(), nullptr);
  for (std::string_view piece : pieces) EVP_DigestUpdate(ctx, piece.data(), piece.size());
  EVP_DigestFinal_ex(ctx, out.data(), nullptr);
  return out;
}

std::string to_hex(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(digest.size() * 2, '\0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0f];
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
  ThreadCipher& cipher = thread_cipher();
  if (!cipher.start(key, bytes_of(sealed.nonce), true)) return std::nullopt;
  EVP_CIPHER_CTX* ctx = cipher.context();
  sealed.ciphertext.resize(plaintext.size() + kTagSize);
  auto* out = reinterpret_cast<unsigned char*>(sealed.ciphertext.data());
  int written = 0, tail = 0;
  if (EVP_EncryptUpdate(ctx, out, &written, bytes_of(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx, out + written, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out + written + tail) != 1)
    return std::nullopt;
  sealed.ciphertext.resize(static_cast<std::size_t>(written + tail) + kTagSize);
  return sealed;
}

bool open_into(const Key& key, std::string_view nonce, std::string_view ciphertext,
               std::string& plain) {
  if (nonce.size() != kNonceSize || ciphertext.size() < kTagSize) return false;
  ThreadCipher& cipher = thread_cipher();
  if (!cipher.start(key, bytes_of(nonce), false)) return false;
  EVP_CIPHER_CTX* ctx = cipher.context();
  const std::size_t body = ciphertext.size() - kTagSize;
  // The tag is handed over as a parameter, so the call may not write through it.
  unsigned char tag[kTagSize];
  ciphertext.copy(reinterpret_cast<char*>(tag), kTagSize, body);
  plain.resize(body);
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int written = 0, tail = 0;
  if (EVP_DecryptUpdate(ctx, out, &written, bytes_of(ciphertext), static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx, out + written, &tail) != 1)
    return false;
  plain.resize(static_cast<std::size_t>(written + tail));
  return true;
}

std::optional<std::string> open(const Key& key, std::string_view nonce,
                                std::string_view ciphertext) {
  std::string plain;
  if (!open_into(key, nonce, ciphertext, plain)) return std::nullopt;
  return plain;
}

const void* this_thread_cipher_context() { return thread_cipher().context(); }

}  // namespace orlenta::archive_crypto
