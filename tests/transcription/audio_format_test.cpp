/*
 * Tests sniff_audio_format, which answers either an AudioFormat or an error code string, by
 * turning each answer into one comparable string.
 */
#include "transcription/audio_format.h"

#include <gtest/gtest.h>

using namespace orlenta;

namespace {
// Joins file name and content type with a space, so one comparison checks both; an error answers
// its code unchanged.
std::string sniff(std::string_view clip) {
  auto r = sniff_audio_format(clip);
  if (auto* f = std::get_if<AudioFormat>(&r)) return f->file_name + " " + f->content_type;
  return std::get<std::string>(r);
}
}  // namespace

TEST(AudioFormat, RecognisesContainersByTheirFirstBytes) {
  using namespace std::string_literals;
  struct Case {
    std::string clip, expected;
  } cases[] = {
      {"OggS\0\2"s, "voice.ogg audio/ogg"},
      {"RIFF\0\0\0\0WAVEfmt "s, "voice.wav audio/wav"},
      {"RIFFftypWAVX"s, "voice.m4a audio/mp4"},  // RIFF without WAVE falls through to ftyp
      {"\0\0\0\x20" "ftypM4A "s, "voice.m4a audio/mp4"},
      {"\x1A\x45\xDF\xA3\x01"s, "voice.webm audio/webm"},
      {"fLaC"s, "voice.flac audio/flac"},
      {"ID3"s, "voice.mp3 audio/mpeg"},
      {"\xFF\xF1"s, "voice.mp3 audio/mpeg"},  // AAC header counts as MPEG audio
      {"\xFF\xDF"s, "unsupported_audio"},
      {"Ogg"s, "unsupported_audio"},
      {"O"s, "unsupported_audio"},
      {""s, "unsupported_audio"},
      {"<html>"s, "unsupported_audio"},
  };
  // The clip is streamed with a failure so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(sniff(c.clip), c.expected) << c.clip;
}

// A clip of exactly kMaxVoiceClipBytes that starts with OggS is still recognised; one byte more
// answers too_large despite its Ogg start, which shows size is judged before the format.
TEST(AudioFormat, SizeLimitIsCheckedBeforeTheFormat) {
  std::string clip = "OggS";
  clip.resize(kMaxVoiceClipBytes, 'x');
  EXPECT_EQ(sniff(clip), "voice.ogg audio/ogg");
  clip.push_back('x');
  EXPECT_EQ(sniff(clip), "too_large");
}
