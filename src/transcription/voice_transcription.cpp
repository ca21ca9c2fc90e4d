#include "transcription/voice_transcription.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace orlenta {
namespace {

std::string random_hex_token() {
  std::array<unsigned char, 32> bytes{};
  if (::getentropy(bytes.data(), bytes.size()) != 0)
    throw std::runtime_error("no secure random source");
  std::string hex;
  hex.reserve(64);
  for (unsigned char b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

}  // namespace

VoiceTranscription::VoiceTranscription(TranscriptionService service) : grant_(random_hex_token()) {
  try {
    client_ = std::make_unique<TranscriptionClient>(std::move(service));
  } catch (const std::exception&) {
    client_.reset();  // every transcription then answers "network"
  }
}

std::unique_ptr<VoiceTranscription> new_voice_transcription(TranscriptionService service) {
  return std::make_unique<VoiceTranscription>(std::move(service));
}

}  // namespace orlenta
