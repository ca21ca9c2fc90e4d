/*
 * Hashes executable files with SHA-256 and keeps a marker file holding an approved digest as raw
 * bytes. The running build's digest is computed once from /proc/self/exe and cached.
 * marker_approves compares a marker's bytes with a digest, and write_build_approval replaces the
 * marker atomically with those bytes. Open and read failures come back as strerror text rather
 * than exceptions, but writing the marker can throw.
 */
#include "archive/build_approval.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

#include "util/atomic_file.h"

namespace orlenta {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

}  // namespace

FingerprintResult fingerprint_of_file(const std::filesystem::path& file) {
  int fd;
  // The open is retried while a signal interrupts it; any other failure returns its errno text.
  do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return system_error_text(errno);

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is saved before close, which may overwrite it.
      int error = errno;
      ::close(fd);
      return system_error_text(error);
    }
    if (got == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  archive_crypto::Digest digest{};
  EVP_DigestFinal_ex(ctx.get(), digest.data(), nullptr);
  return digest;
}

const FingerprintResult& compute_build_fingerprint() {
  // /proc/self/exe is the file this process runs, even after an update replaced the
  // installed one.
  static const FingerprintResult result = fingerprint_of_file("/proc/self/exe");
  return result;
}

bool marker_approves(const std::filesystem::path& marker, const archive_crypto::Digest& fingerprint) {
  std::ifstream in(marker, std::ios::binary);
  if (!in) return false;
  // One byte more than a digest tells a longer file apart.
  char bytes[sizeof(archive_crypto::Digest) + 1];
  in.read(bytes, sizeof bytes);
  // Reading asks for 33 bytes. A 32-byte file stops short with eof but not bad, so gcount 32
  // passes, while files of 31 or 33 bytes fail.
  if (in.bad() || static_cast<std::size_t>(in.gcount()) != fingerprint.size()) return false;
  return std::memcmp(bytes, fingerprint.data(), fingerprint.size()) == 0;
}

void write_build_approval(const std::filesystem::path& marker,
                          const archive_crypto::Digest& fingerprint) {
  write_file_atomically(marker, std::string_view(reinterpret_cast<const char*>(fingerprint.data()),
                                                 fingerprint.size()));
}

}  // namespace orlenta
