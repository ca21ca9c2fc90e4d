#pragma once
// Signs test releases with the minisign command and the tests' key pair
// (tests/e2e/update_host), or with a key made for the test.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/file_text.h"
#include "util/atomic_file.h"
#include "util/base64.h"

namespace orlenta::test {

inline std::filesystem::path test_key_dir() {
  return std::filesystem::path(TEST_SOURCE_DIR) / "e2e" / "update_host";
}

// The configured form of the tests' public key: base64 of the whole key file.
inline std::string test_public_key() { return encode_base64(file_text(test_key_dir() / "test-key.pub")); }

// The text of a minisign signature of `bytes` with the trusted comment given.
inline std::string minisign_sign(const std::filesystem::path& work, const std::string& bytes,
                                 const std::string& trusted_comment,
                                 const std::filesystem::path& secret_key = test_key_dir() / "test-key.sec",
                                 bool legacy = false) {
  const auto file = work / "signed-file";
  const auto sig = work / "signed-file.minisig";
  write_file_atomically(file, bytes);
  const std::string cmd = "minisign -S -q -s '" + secret_key.string() + "' -m '" + file.string() +
                          "' -x '" + sig.string() + "' -t '" + trusted_comment + "'" +
                          (legacy ? " -l" : "") + " </dev/null >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign could not sign");
  return file_text(sig);
}

// A fresh key pair in `dir`; answers the secret key's path (the public one is beside it).
inline std::filesystem::path minisign_new_key(const std::filesystem::path& dir) {
  const auto pub = dir / "other.pub", sec = dir / "other.sec";
  const std::string cmd = "minisign -G -W -f -p '" + pub.string() + "' -s '" + sec.string() +
                          "' </dev/null >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign could not make a key");
  return sec;
}

}  // namespace orlenta::test
