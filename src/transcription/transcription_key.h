#pragma once
#include <filesystem>
#include <string>
#include <variant>

namespace orlenta {

inline constexpr const char* kTranscriptionKeyFile = "openai-transcript.key";

struct TranscriptionKey {
  std::string value;
};

// Reads the user's key for the transcription service; otherwise the error code
// "key_missing" or "key_invalid".
std::variant<TranscriptionKey, std::string> read_transcription_key(const std::filesystem::path& file);

}  // namespace orlenta
