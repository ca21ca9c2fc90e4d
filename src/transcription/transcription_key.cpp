/*
 * Reads a key file of at most 4096 bytes as UTF-8 and strips leading byte-order marks and
 * surrounding Unicode white space. It keeps the rest only if it is one run of printable ASCII with
 * no spaces.
 */
#include "transcription/transcription_key.h"

#include <algorithm>
#include <fstream>

#include "util/utf8.h"

namespace orlenta {
namespace {
constexpr size_t kMaxKeyFileBytes = 4096;
}

std::variant<TranscriptionKey, std::string> read_transcription_key(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return std::string("key_missing");
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string("key_missing");
  // One byte more than allowed is read, so a full 4097-byte read shows the file is too long.
  std::string bytes(kMaxKeyFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::string("key_invalid");
  bytes.resize(static_cast<size_t>(in.gcount()));

  auto chars = decode_utf8(bytes);
  if (!chars) return std::string("key_invalid");
  auto first = chars->begin(), last = chars->end();
  while (first != last && *first == 0xFEFF) ++first;
  while (first != last && is_unicode_white_space(*first)) ++first;
  while (last != first && is_unicode_white_space(*(last - 1))) --last;

  if (bytes.size() > kMaxKeyFileBytes) return std::string("key_invalid");
  if (first == last) return std::string("key_invalid");
  // Example: "  abc123\n" gives abc123, while "ab c" is rejected for its inner space.
  if (!std::all_of(first, last, [](char32_t c) { return c >= 0x21 && c <= 0x7E; }))
    return std::string("key_invalid");
  return TranscriptionKey{std::string(first, last)};
}

}  // namespace orlenta
