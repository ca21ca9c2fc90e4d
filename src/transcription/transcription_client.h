#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "transcription/audio_format.h"

namespace orlenta {

// Where and how the transcription request goes. Tests point it at a loopback server.
struct TranscriptionService {
  std::string url = "https://api.openai.com/v1/audio/transcriptions";
  std::string ca_file;  // empty: the system's trust store
  std::chrono::milliseconds connect_timeout{12'000};
  std::chrono::milliseconds total_timeout{180'000};
  // Answers are short JSON; anything longer is not read to the end.
  size_t max_body_bytes = 4 * 1024 * 1024;
};

struct ServiceResponse {
  long status = 0;
  std::string body;
  bool body_complete = true;  // false: the body failed to arrive whole or was too long
};

struct ServiceFailure {
  bool timeout = false;  // the connect or whole-exchange limit ran out
  std::string message;
};

// The HTTPS client for the transcription service: no redirects followed, https only,
// connections reused between requests. Thread-safe.
class TranscriptionClient {
 public:
  // Throws std::runtime_error when the client cannot be built.
  explicit TranscriptionClient(TranscriptionService service);
  ~TranscriptionClient();
  TranscriptionClient(const TranscriptionClient&) = delete;
  TranscriptionClient& operator=(const TranscriptionClient&) = delete;

  // POST multipart/form-data: "model", then "file" with the clip.
  std::variant<ServiceResponse, ServiceFailure> transcribe(const std::string& key,
                                                           const AudioFormat& format,
                                                           std::string_view clip);

 private:
  struct Shared;
  TranscriptionService service_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace orlenta
