#pragma once
#include <string>
#include <string_view>
#include <variant>

namespace orlenta {

inline constexpr size_t kMaxVoiceClipBytes = 25'000'000;

struct AudioFormat {
  std::string file_name;
  std::string content_type;
};

// Recognises the clip's container by its first bytes; otherwise the error code
// "too_large" or "unsupported_audio".
std::variant<AudioFormat, std::string> sniff_audio_format(std::string_view clip);

}  // namespace orlenta
