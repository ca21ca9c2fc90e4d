/*
 * Names a voice clip's container from fixed bytes at its start, giving the upload file name and
 * content type, or an error code. The size is checked first, then each signature in turn, so the
 * first match wins.
 */
#include "transcription/audio_format.h"

namespace orlenta {
namespace {

// True only when the clip is long enough to hold magic at offset, so a short clip never matches
// and nothing is read past its end.
bool at(std::string_view clip, size_t offset, std::string_view magic) {
  return clip.size() >= offset + magic.size() && clip.substr(offset, magic.size()) == magic;
}

}  // namespace

std::variant<AudioFormat, std::string> sniff_audio_format(std::string_view clip) {
  if (clip.size() > kMaxVoiceClipBytes) return std::string("too_large");
  if (at(clip, 0, "OggS")) return AudioFormat{"voice.ogg", "audio/ogg"};
  if (at(clip, 0, "RIFF") && at(clip, 8, "WAVE")) return AudioFormat{"voice.wav", "audio/wav"};
  // This one is checked at offset 4, so the first four bytes may be anything.
  if (at(clip, 4, "ftyp")) return AudioFormat{"voice.m4a", "audio/mp4"};
  if (at(clip, 0, "\x1A\x45\xDF\xA3")) return AudioFormat{"voice.webm", "audio/webm"};
  if (at(clip, 0, "fLaC")) return AudioFormat{"voice.flac", "audio/flac"};
  if (at(clip, 0, "ID3")) return AudioFormat{"voice.mp3", "audio/mpeg"};
  if (clip.size() >= 2 && static_cast<unsigned char>(clip[0]) == 0xFF &&
      static_cast<unsigned char>(clip[1]) >= 0xE0)
    return AudioFormat{"voice.mp3", "audio/mpeg"};
  return std::string("unsupported_audio");
}

}  // namespace orlenta
