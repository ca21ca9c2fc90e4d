#include "transcription/transcription_commands.h"

#include <algorithm>
#include <memory>

#include "core/account_label.h"
#include "core/app.h"
#include "lock/lock_guard.h"
#include "transcription/audio_format.h"
#include "transcription/transcription_key.h"
#include "transcription/voice_transcription.h"
#include "util/base64.h"
#include "util/json_nesting.h"
#include "util/paths.h"
#include "util/utf8.h"

namespace orlenta {
namespace {

// The base64 length of the largest clip.
constexpr size_t kMaxAudioTextBytes = 33'333'336;

[[noreturn]] void fail(const char* code) { throw CommandError(code); }

bool presents_grant(const Call& call, const std::string& grant) {
  auto it = call.request.headers.find("x-orlenta-voice");
  if (it == call.request.headers.end()) return false;
  const std::string& value = it->second;
  bool printable = std::all_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b <= 0x7E);
  });
  return printable && value == grant;
}

// Gives the permit back however the command ends.
class Permit {
 public:
  explicit Permit(std::counting_semaphore<3>& limiter) : limiter_(limiter) {
    if (!limiter_.try_acquire()) fail("busy");
  }
  ~Permit() { limiter_.release(); }
  Permit(const Permit&) = delete;
  Permit& operator=(const Permit&) = delete;

 private:
  std::counting_semaphore<3>& limiter_;
};

const char* code_for_status(const ServiceResponse& response) {
  const long s = response.status;
  if (s == 400 || s == 422) return "unsupported_audio";
  if (s == 401) return "key_invalid";
  if (s == 403 || s == 404) return "model_access";
  if (s == 413) return "too_large";
  if (s == 429) {
    Json body = parse_json_or_discarded(response.body);
    const Json::json_pointer code_at("/error/code");
    bool quota = response.body_complete && !body.is_discarded() && body.contains(code_at) &&
                 body[code_at] == "insufficient_quota";
    return quota ? "quota" : "rate_limit";
  }
  return "service";
}

// A call past the checks of the caller, the lock and the body, holding its permit.
struct Admitted {
  std::string audio;
  std::unique_ptr<Permit> permit;
};

// The checks up to and including the permit, in their order. They wait on nothing, so they
// run before the call reaches the blocking-work pool: refused calls hold no thread there.
Admitted admit(App& app, const Call& call) {
  // Without the transcription state no page holds a grant that could match.
  if (!app.voice) fail("forbidden");
  VoiceTranscription& voice = *app.voice;
  if (!is_account_label(call.caller.label) || !presents_grant(call, voice.grant_token()))
    fail("forbidden");
  if (!is_unlocked(app)) fail("locked");

  Json body = parse_json_or_discarded(call.request.body);
  if (body.is_discarded() || !body.is_object() || !body.contains("audio") ||
      !body["audio"].is_string())
    fail("unsupported_audio");
  auto& audio = body["audio"].get_ref<std::string&>();
  if (audio.size() > kMaxAudioTextBytes) fail("too_large");

  return Admitted{std::move(audio), std::make_unique<Permit>(voice.limiter())};
}

// The rest, which waits on the service; the permit goes back when the caller drops it.
std::string transcribe_admitted(App& app, const std::string& audio) {
  auto clip = decode_base64_strict(audio);
  if (!clip) fail("unsupported_audio");
  auto format = sniff_audio_format(*clip);
  if (auto* code = std::get_if<std::string>(&format)) throw CommandError(*code);

  auto data_dir = app_data_dir();
  if (!data_dir) fail("key_missing");
  auto key = read_transcription_key(*data_dir / kTranscriptionKeyFile);
  if (auto* code = std::get_if<std::string>(&key)) throw CommandError(*code);

  TranscriptionClient* client = app.voice->client();
  if (!client) fail("network");
  auto result = client->transcribe(std::get<TranscriptionKey>(key).value,
                                   std::get<AudioFormat>(format), *clip);
  if (auto* failure = std::get_if<ServiceFailure>(&result))
    fail(failure->timeout ? "timeout" : "network");

  const auto& response = std::get<ServiceResponse>(result);
  if (response.status < 200 || response.status > 299) fail(code_for_status(response));
  if (!response.body_complete) fail("service");
  Json transcript = parse_json_or_discarded(response.body);
  if (transcript.is_discarded() || !transcript.is_object() || !transcript.contains("text") ||
      !transcript["text"].is_string())
    fail("service");
  std::string text(trim_unicode_white_space(transcript["text"].get_ref<const std::string&>()));
  if (text.empty()) fail("no_speech");
  if (!is_unlocked(app)) fail("locked");
  return text;
}

}  // namespace

std::string transcribe_voice(App& app, const Call& call) {
  const Admitted admitted = admit(app, call);
  return transcribe_admitted(app, admitted.audio);
}

void register_transcription_commands(CommandTable& table) {
  // Checked on the runtime; only a call that holds a permit goes on to the pool, so a burst
  // of calls holds at most three of its threads. The permit travels with the work and goes
  // back however it ends, also when the pool cannot take it.
  table.add("transcribe_voice", CommandMode::Async, [](App& app, const Call& call) {
    auto admitted = std::make_shared<Admitted>(admit(app, call));
    return answer_on_blocking_pool(app, call, [&app, admitted]() -> CommandAnswer {
      return Json(transcribe_admitted(app, admitted->audio));
    });
  });
}

}  // namespace orlenta
