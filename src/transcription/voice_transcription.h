#pragma once
#include <string>

namespace orlenta {

// The transcription state: HTTP client, per-run grant token, request limiter.
class VoiceTranscription {
 public:
  VoiceTranscription() = default;
};

}  // namespace orlenta
