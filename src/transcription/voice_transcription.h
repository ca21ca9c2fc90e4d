#pragma once
#include <string>

namespace orlenta {

// The transcription state: HTTP client, per-run grant token, request limiter.
class VoiceTranscription {
 public:
  VoiceTranscription() = default;

  // The per-run grant token (64 lowercase hex digits) that the account windows' voice
  // script sends back in the "x-orlenta-voice" header.
  const std::string& grant_token() const;
};

}  // namespace orlenta
