/*
 * Parses minisign public-key and signature files and checks them with OpenSSL's Ed25519 and
 * BLAKE2b-512. Both files are split into fixed-size byte fields. verify_package runs
 * verify_trusted_comment first, then picks the message to check by the signature's algorithm: the
 * raw package, a hash the caller computed while downloading, or a hash made here. signed_version
 * reads the version field out of a trusted comment.
 */
#include "updates/minisign.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "updates/update_error.h"
#include "util/base64.h"

namespace orlenta {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// Splits at each newline and drops one trailing carriage return per line, so CRLF files parse the
// same; a final newline adds no empty line, but blank lines in between are kept.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Throws the given message unless the line is strict base64 of exactly size bytes, which keeps
// every later fixed-offset copy in range.
std::string decode_line(std::string_view line, std::size_t size, const char* error) {
  auto bytes = decode_base64_strict(line);
  if (!bytes || bytes->size() != size) throw UpdateError(error);
  return *bytes;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view from) {
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(from[i]);
}

bool ed25519_verify(const std::array<std::uint8_t, 32>& public_key,
                    const std::array<std::uint8_t, 64>& signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!key || !ctx) throw UpdateError("The signature check could not run");
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    throw UpdateError("The signature check could not run");
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace

MinisignKey parse_configured_key(std::string_view base64_key_file) {
  constexpr const char* kInvalid = "Invalid update public key";
  const auto file = decode_base64_strict(base64_key_file);
  if (!file) throw UpdateError(kInvalid);
  // The first line that is neither blank nor the untrusted comment must be the key: 42 decoded
  // bytes, with 2 algorithm bytes, an 8-byte key id at offset 2 and the 32-byte public key at
  // offset 10.
  for (const auto line : lines_of(*file)) {
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    const std::string bytes = decode_line(line, 42, kInvalid);
    if (bytes.compare(0, 2, "Ed") != 0) throw UpdateError(kInvalid);
    MinisignKey key;
    copy_bytes(key.key_id, std::string_view(bytes).substr(2, 8));
    copy_bytes(key.public_key, std::string_view(bytes).substr(10, 32));
    return key;
  }
  throw UpdateError(kInvalid);
}

MinisignSignature parse_signature(std::string_view text) {
  constexpr const char* kInvalid = "Invalid update signature";
  std::vector<std::string_view> lines = lines_of(text);
  // The untrusted comment is optional and trailing blank lines are dropped, which must leave
  // exactly the signature, the trusted comment and the global signature.
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 3 || !lines[1].starts_with(kTrusted)) throw UpdateError(kInvalid);

  // 74 bytes: 2 algorithm bytes, an 8-byte key id at offset 2 and a 64-byte signature at offset
  // 10.
  const std::string bytes = decode_line(lines[0], 74, kInvalid);
  MinisignSignature sig;
  const std::string_view algorithm = std::string_view(bytes).substr(0, 2);
  if (algorithm == "ED") sig.prehashed = true;
  else if (algorithm == "Ed") sig.prehashed = false;
  else throw UpdateError("Unsupported update signature algorithm");
  copy_bytes(sig.key_id, std::string_view(bytes).substr(2, 8));
  copy_bytes(sig.signature, std::string_view(bytes).substr(10, 64));
  sig.trusted_comment = lines[1].substr(kTrusted.size());
  copy_bytes(sig.global_signature, decode_line(lines[2], 64, kInvalid));
  return sig;
}

Blake2b512::Blake2b512() : ctx_(EVP_MD_CTX_new()) {
  // The constructor frees the context itself on failure, because the destructor does not run for
  // an object whose constructor throws.
  if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_blake2b512(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx_);
    throw UpdateError("The signature check could not run");
  }
}

Blake2b512::~Blake2b512() { EVP_MD_CTX_free(ctx_); }

void Blake2b512::update(std::string_view bytes) {
  if (EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) != 1)
    throw UpdateError("The signature check could not run");
}

std::string Blake2b512::finish() {
  // Sized for the largest digest OpenSSL can write, then cut to the size it reports, which is 64
  // for BLAKE2b-512.
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx_, reinterpret_cast<unsigned char*>(digest.data()), &size) != 1)
    throw UpdateError("The signature check could not run");
  digest.resize(size);
  return digest;
}

std::string key_id_text(const KeyId& id) {
  // minisign prints the eight bytes as one little-endian number.
  std::string out;
  char digits[3];
  // Walks the bytes from last to first: an id of bytes 01 02 … 08 prints as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(digits, sizeof digits, "%02X", *it);
    out += digits;
  }
  return out;
}

void verify_trusted_comment(const MinisignSignature& signature, const MinisignKey& key) {
  // The key ids are compared before any signature math, so a signature made with another key
  // reports both ids rather than a bare mismatch.
  if (signature.key_id != key.key_id)
    throw UpdateError("The update was signed with another key (key id " +
                      key_id_text(signature.key_id) + ", expected " + key_id_text(key.key_id) +
                      ")");
  // The global signature covers the 64 signature bytes followed by the trusted comment, so neither
  // can be swapped without the other.
  std::string signed_part(signature.signature.begin(), signature.signature.end());
  signed_part += signature.trusted_comment;
  if (!ed25519_verify(key.public_key, signature.global_signature, signed_part))
    throw UpdateError("The trusted comment of the update signature is not signed by the update key");
}

void verify_package(const MinisignSignature& signature, const MinisignKey& key,
                    std::string_view package, std::optional<std::string_view> prehash) {
  verify_trusted_comment(signature, key);
  bool ok = false;
  if (!signature.prehashed) {
    ok = ed25519_verify(key.public_key, signature.signature, package);
  } else if (prehash) {
    ok = ed25519_verify(key.public_key, signature.signature, *prehash);
  } else {
    Blake2b512 hash;
    hash.update(package);
    ok = ed25519_verify(key.public_key, signature.signature, hash.finish());
  }
  if (!ok) throw UpdateError("The update package does not match its signature");
}

// Scans the fields separated by spaces or tabs from left to right and returns the value of the
// first non-empty "version:" field: "timestamp:1 version:2.0.1" yields "2.0.1", and a bare
// "version:" is skipped.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kField = "version:";
  while (!trusted_comment.empty()) {
    const auto end = trusted_comment.find_first_of("\t ");
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.starts_with(kField) && field.size() > kField.size())
      return std::string(field.substr(kField.size()));
    if (end == std::string_view::npos) break;
    trusted_comment.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace orlenta
