/*
 * Builds the transcription state: a fresh grant token from random_hex(32) and an HTTP client,
 * whose construction failure is swallowed so the state exists without one.
 */
#include "transcription/voice_transcription.h"

#include <exception>

#include "util/random_hex.h"

namespace orlenta {

VoiceTranscription::VoiceTranscription(TranscriptionService service) : grant_(random_hex(32)) {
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
