#pragma once
#include <memory>
#include <optional>
#include <semaphore>
#include <string>

#include "transcription/transcription_client.h"

namespace orlenta {

// The transcription state: the HTTP client (or the error met building it), the per-run
// grant token the voice script must present, and a limiter of three concurrent requests.
class VoiceTranscription {
 public:
  explicit VoiceTranscription(TranscriptionService service = {});

  // 64 lowercase hexadecimal digits from 32 random bytes, new every run.
  const std::string& grant_token() const { return grant_; }
  TranscriptionClient* client() { return client_.get(); }
  std::counting_semaphore<3>& limiter() { return limiter_; }

 private:
  std::string grant_;
  std::unique_ptr<TranscriptionClient> client_;  // none when building it failed
  std::counting_semaphore<3> limiter_{3};
};

std::unique_ptr<VoiceTranscription> new_voice_transcription(TranscriptionService service = {});

}  // namespace orlenta
