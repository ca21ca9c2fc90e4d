/*
 * Tests read_transcription_key, which answers the key or a code string, by writing different file
 * contents and reading them back.
 */
#include "transcription/transcription_key.h"

#include <fstream>
#include <gtest/gtest.h>

#include "support/temp_home.h"

using namespace orlenta;

TEST(TranscriptionKey, ReadsTheKeyOrAnswersACode) {
  test::TempHome home;
  const auto file = home.root() / kTranscriptionKeyFile;
  auto read_with = [&](const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
    auto r = read_transcription_key(file);
    if (auto* k = std::get_if<TranscriptionKey>(&r)) return "key " + k->value;
    return std::get<std::string>(r);
  };
  EXPECT_EQ(read_with("sk-abc123\n"), "key sk-abc123");
  // A UTF-8 byte order mark, spaces and a CRLF ending around the key are all stripped.
  EXPECT_EQ(read_with("\xEF\xBB\xBF  sk-abc123 \r\n"), "key sk-abc123");
  EXPECT_EQ(read_with("\xE3\x80\x80sk-abc123\xC2\xA0"), "key sk-abc123");  // Unicode spaces
  EXPECT_EQ(read_with("sk abc"), "key_invalid");
  EXPECT_EQ(read_with(""), "key_invalid");
  EXPECT_EQ(read_with(" \n\t"), "key_invalid");
  EXPECT_EQ(read_with("sk-\xC3\xA9"), "key_invalid");  // non-ASCII inside
  EXPECT_EQ(read_with("sk-\xFF"), "key_invalid");      // not UTF-8
  // 4,096 bytes is accepted in full as a key.
  EXPECT_EQ(read_with(std::string(4096, 'k')), "key " + std::string(4096, 'k'));
  // Six characters plus 4,091 spaces makes 4,097 bytes, refused even though the spaces would trim
  // away, so size is judged before trimming.
  EXPECT_EQ(read_with("sk-abc" + std::string(4091, ' ')), "key_invalid");  // 4,097 bytes

  std::filesystem::remove(file);
  EXPECT_EQ(std::get<std::string>(read_transcription_key(file)), "key_missing");
  // A folder in the key file's place answers key_missing, the same as no file at all.
  std::filesystem::create_directory(file);
  EXPECT_EQ(std::get<std::string>(read_transcription_key(file)), "key_missing");
}
