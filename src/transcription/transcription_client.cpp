/*
 * Sends a voice clip as a multipart POST to the transcription service and returns the status and
 * body, or a failure when no final status arrived. Each call builds its own easy handle, form and
 * header list, and frees them on return. All calls of one client join a single share handle, whose
 * callbacks lock per data kind. The response body is gathered by collect into a Sink capped at the
 * service's maximum.
 */
#include "transcription/transcription_client.h"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

#include "util/curl_options.h"

namespace orlenta {
namespace {

constexpr const char* kModel = "gpt-transcribe";

// Collects the response body; limit is max_body_bytes, and overflow records that collect stopped
// the transfer.
struct Sink {
  std::string body;
  size_t limit;
  bool overflow = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Example: with a limit of 4,194,304 and 4,194,300 bytes already kept, a 16-byte chunk would
  // reach 4,194,316, so none of it is kept.
  if (sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, n);
  return n;
}

}  // namespace

// One share handle lets concurrent requests reuse connections, TLS sessions and DNS.
// The locks are recursive: libcurl may take a data lock again on some error paths
// (a transfer ending by timeout while it sets up its connection).
struct TranscriptionClient::Shared {
  CURLSH* share = nullptr;
  // One mutex per curl_lock_data value, indexed by the value libcurl passes to lock and unlock.
  std::recursive_mutex locks[CURL_LOCK_DATA_LAST];

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->locks[data].unlock();
  }
};

TranscriptionClient::TranscriptionClient(TranscriptionService service)
    : service_(std::move(service)), shared_(std::make_unique<Shared>()) {
  // A function-local static, so curl_global_init runs once per process under the language's
  // thread-safe initialisation; later clients see the same result and throw again if it failed.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) throw std::runtime_error(curl_easy_strerror(global));
  shared_->share = curl_share_init();
  if (!shared_->share) throw std::runtime_error("could not create the HTTP client");
  curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
  curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
  // The user data is the Shared that shared_ owns, so lock and unlock reach its mutexes for as
  // long as the client lives.
  curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

TranscriptionClient::~TranscriptionClient() {
  if (shared_ && shared_->share) curl_share_cleanup(shared_->share);
}

std::variant<ServiceResponse, ServiceFailure> TranscriptionClient::transcribe(
    const std::string& key, const AudioFormat& format, std::string_view clip) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return ServiceFailure{false, "could not start the request"};
  CURL* h = curl.get();

  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(h), curl_mime_free);
  curl_mimepart* model = curl_mime_addpart(form.get());
  curl_mime_name(model, "model");
  curl_mime_data(model, kModel, CURL_ZERO_TERMINATED);
  curl_mimepart* file = curl_mime_addpart(form.get());
  curl_mime_name(file, "file");
  curl_mime_data(file, clip.data(), clip.size());
  curl_mime_filename(file, format.file_name.c_str());
  curl_mime_type(file, format.content_type.c_str());

  const std::string auth = "Authorization: Bearer " + key;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, auth.c_str()), curl_slist_free_all);
  // The clip goes at once: waiting for "100 Continue" only adds a round trip.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));

  Sink sink{{}, service_.max_body_bytes};
  set_request_options(h, service_.url, "https", service_.connect_timeout, service_.total_timeout,
                      service_.ca_file);
  curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  // status stays 0 when no response arrived, so a connect failure also lands below 200.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // An interim answer ("100 Continue") and then silence is no answer at all.
  if (status < 200)
    return ServiceFailure{rc == CURLE_OPERATION_TIMEDOUT, curl_easy_strerror(rc)};
  // Any final status yields a response even if the transfer then failed; body_complete is false
  // when curl did not finish cleanly or collect cut the body off.
  return ServiceResponse{status, std::move(sink.body), rc == CURLE_OK && !sink.overflow};
}

}  // namespace orlenta
