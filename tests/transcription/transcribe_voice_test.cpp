/*
 * Drives transcribe_voice against a local HTTPS server standing in for the transcription service.
 * Each test gets an app fixture, a Gate and the server; use_service builds fresh voice state aimed
 * at a URL, trusting the server's certificate, and keeps its grant token for the calls. Calls go
 * either straight to transcribe_voice, flattened by answer() into "text:" or an error code, or
 * through the command registry and its blocking-work pool. Server handlers can wait on the Gate,
 * which keeps requests in flight while a test checks timeouts, the limit of three concurrent calls
 * and locking.
 */
#include "transcription/transcription_commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iostream>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "commands/command_runner.h"
#include "lock/lock_state.h"
#include "support/app_fixture.h"
#include "support/loopback_tls_server.h"
#include "support/thread_limit.h"
#include "transcription/voice_transcription.h"
#include "util/base64.h"

using namespace orlenta;

namespace {

// The (pointer, length) constructor keeps the embedded NUL that a plain literal would stop at: 4 +
// 1 + 1 + 11 = 17 bytes, starting with the Ogg marker.
const std::string kOggClip = std::string("OggS\0\2voice-bytes", 17);

// Holds the service's answers until the test lets them go. It lives in the fixture, before
// the server, so handlers still held when a test ends early are let go, not left waiting
// on a test's finished locals.
class Gate {
 public:
  // Called by a handler: counts itself in, then waits (at most `limit`) to be let go.
  void hold(std::chrono::seconds limit) {
    // The count is raised and announced before waiting, so wait_for_waiting sees a handler as soon
    // as it arrives; when `limit` runs out first, the handler goes on to answer anyway.
    std::unique_lock lock(m_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait_for(lock, limit, [&] { return open_; });
  }
  bool wait_for_waiting(int n, std::chrono::seconds limit) {
    std::unique_lock lock(m_);
    // True once at least n handlers have reached hold; false when `limit` passes first.
    return cv_.wait_for(lock, limit, [&] { return waiting_ >= n; });
  }
  void open() {
    {
      std::lock_guard lock(m_);
      // Set under the mutex so a waiter cannot test the predicate between the change and the
      // notify and miss the wake-up; the gate is never closed again.
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int waiting_ = 0;
  bool open_ = false;
};

struct Transcription : ::testing::Test {
  test::AppFixture f;
  Gate gate;
  test::LoopbackTlsServer service{f.home.root()};
  // The body runs before any member is destroyed, so handlers still held are let go and the
  // server's destructor can stop and join its thread.
  ~Transcription() override { gate.open(); }
  std::string grant;

  // Every test starts aimed at the loopback server; tests that need another endpoint or timeout
  // call use_service again.
  void SetUp() override { use_service(service.url("/v1/audio/transcriptions")); }

  // `total` is handed to the voice state as its total_timeout; 20 seconds unless a test shortens
  // it.
  void use_service(const std::string& url, std::chrono::milliseconds total = std::chrono::seconds(20)) {
    TranscriptionService s;
    s.url = url;
    s.ca_file = service.ca_file().string();
    s.total_timeout = total;
    f.app.voice = new_voice_transcription(s);
    // Each new voice state has its own token, so grant must be refreshed whenever the state is
    // replaced.
    grant = f.app.voice->grant_token();
  }
  void write_key(const std::string& key) {
    // The key goes under the app's data folder with a trailing newline, as a person would save it.
    std::filesystem::create_directories(f.home.data_dir());
    std::ofstream(f.home.data_dir() / "openai-transcript.key") << key << "\n";
  }
  Call call(const std::string& label, std::optional<std::string> header, const std::string& body) {
    Call c = f.call_from(label, "transcribe_voice");
    // std::nullopt leaves the header out entirely, which is a different case from an empty value.
    if (header) c.request.headers["x-orlenta-voice"] = *header;
    c.request.body = body;
    return c;
  }
  Call voice_call(const std::string& clip = kOggClip) {
    // The wa-default label carrying the current grant is the caller every passing case uses.
    return call("wa-default", grant, Json{{"audio", encode_base64(clip)}}.dump());
  }
  // The text, or the error code.
  std::string answer(const Call& c) {
    // The error code comes from what(), so text answers get a "text:" prefix to keep them apart
    // from codes.
    try {
      return "text:" + transcribe_voice(f.app, c);
    } catch (const CommandError& e) {
      return e.what();
    }
  }
};

TEST_F(Transcription, GrantTokenIs64LowercaseHexDigitsNewEveryRun) {
  EXPECT_EQ(grant.size(), 64u);
  EXPECT_EQ(grant.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A second state made with default settings must hand out a different token.
  EXPECT_NE(new_voice_transcription()->grant_token(), grant);
}

TEST_F(Transcription, WithoutTheTranscriptionStateEveryCallIsForbidden) {
  const Call c = voice_call();
  // The call is built while the state still exists, so it carries a valid grant; only the missing
  // state can then explain forbidden.
  f.app.voice.reset();
  EXPECT_EQ(answer(c), "forbidden");
}

TEST_F(Transcription, CallerAndRequestChecksComeBeforeAnythingIsSent) {
  int requests = 0;
  service.server().Post("/v1/audio/transcriptions", [&](const auto&, auto& res) {
    ++requests;
    res.set_content(R"({"text":"hi"})", "application/json");
  });
  write_key("sk-test");
  const std::string ok_body = Json{{"audio", encode_base64(kOggClip)}}.dump();
  std::string off_by_one = grant;
  // Only the last character is changed, to b if it was a and to a otherwise, so length and all but
  // one digit still match.
  off_by_one.back() = off_by_one.back() == 'a' ? 'b' : 'a';
  // Covers a wrong label, a missing, altered or lengthened header, a non-string, non-JSON,
  // data-URL or non-audio payload, and a base64 text over its bound; none may reach the service.
  struct Case {
    Call c;
    const char* code;
  } cases[] = {
      {call("settings", grant, ok_body), "forbidden"},
      {call("wa-default", std::nullopt, ok_body), "forbidden"},
      {call("wa-default", off_by_one, ok_body), "forbidden"},
      {call("wa-default", grant + "\xC3\xA9", ok_body), "forbidden"},
      {call("wa-default", grant, R"({"audio":5})"), "unsupported_audio"},
      {call("wa-default", grant, "not json"), "unsupported_audio"},
      {call("wa-default", grant, Json{{"audio", "data:audio/ogg;base64," + encode_base64(kOggClip)}}.dump()),
       "unsupported_audio"},
      {call("wa-default", grant, Json{{"audio", encode_base64("<html>")}}.dump()), "unsupported_audio"},
      {call("wa-default", grant, Json{{"audio", std::string(33'333'340, 'A')}}.dump()), "too_large"},
  };
  for (auto& c : cases) EXPECT_EQ(answer(c.c), c.code);
  EXPECT_EQ(requests, 0);

  // A base64 text at the limit passes the text check; its clip is then too large.
  std::string big(25'000'002, 'x');
  // 25,000,002 bytes encode to 4 × ceil(25,000,002 / 3) = 4 × 8,333,334 = 33,333,336 characters,
  // which pass the text check; 33,333,340 characters in the case above were refused as text.
  big.replace(0, 4, "OggS");
  auto at_limit = encode_base64(big);
  // Confirms the arithmetic above before the size answer is trusted.
  ASSERT_EQ(at_limit.size(), 33'333'336u);
  EXPECT_EQ(answer(call("wa-default", grant, Json{{"audio", at_limit}}.dump())), "too_large");
  EXPECT_EQ(requests, 0);
}

TEST_F(Transcription, LockedOrKeylessCallsSendNothing) {
  int requests = 0;
  service.server().Post("/v1/audio/transcriptions", [&](const auto&, auto&) { ++requests; });
  // No key file yet answers key_missing; a key with a space in it answers key_invalid.
  EXPECT_EQ(answer(voice_call()), "key_missing");
  write_key("two words");
  EXPECT_EQ(answer(voice_call()), "key_invalid");
  write_key("sk-test");
  // With a valid key, a LockState built with false makes the call answer locked, and still nothing
  // is sent.
  f.app.lock = std::make_unique<LockState>(false);
  EXPECT_EQ(answer(voice_call()), "locked");
  EXPECT_EQ(requests, 0);
}

TEST_F(Transcription, SendsTheClipAsMultipartWithTheBearerKey) {
  write_key("sk-test-123");
  httplib::Request seen;
  service.server().Post("/v1/audio/transcriptions", [&](const httplib::Request& req, auto& res) {
    seen = req;
    res.set_content(R"({"text":"  hello there \n","language":"en"})", "application/json");
  });
  // The service's text comes back with surrounding spaces and the newline trimmed.
  EXPECT_EQ(answer(voice_call()), "text:hello there");
  EXPECT_EQ(seen.get_header_value("Authorization"), "Bearer sk-test-123");
  ASSERT_TRUE(seen.has_file("model"));
  EXPECT_EQ(seen.get_file_value("model").content, "gpt-transcribe");
  ASSERT_TRUE(seen.has_file("file"));
  auto file = seen.get_file_value("file");
  EXPECT_EQ(file.filename, "voice.ogg");
  EXPECT_EQ(file.content_type, "audio/ogg");
  // All 17 bytes arrive, so the embedded NUL survived base64 and the multipart upload.
  EXPECT_EQ(file.content, kOggClip);
  EXPECT_EQ(file.content.size(), 17u);
}

// Only a 429 whose error is an object with a string code of insufficient_quota answers quota;
// every other 429 shape falls back to rate_limit.
TEST_F(Transcription, MapsEveryServiceAnswerToItsCode) {
  write_key("sk-test");
  struct Case {
    int status;
    std::string body;
    const char* expected;
  } cases[] = {
      {200, R"({"text":"word"})", "text:word"},
      {200, R"({"text":"   "})", "no_speech"},
      {200, "not json", "service"},
      {200, R"({"words":[]})", "service"},
      {400, "", "unsupported_audio"},
      {422, "", "unsupported_audio"},
      {401, "", "key_invalid"},
      {403, "", "model_access"},
      {404, "", "model_access"},
      {413, "", "too_large"},
      {429, R"({"error":{"code":"insufficient_quota"}})", "quota"},
      {429, R"({"error":{"code":"rate_limit_exceeded"}})", "rate_limit"},
      {429, "", "rate_limit"},
      {429, R"({"error":"insufficient_quota"})", "rate_limit"},
      {429, R"({"error":[{"code":"insufficient_quota"}]})", "rate_limit"},
      {429, R"({"error":{"code":7}})", "rate_limit"},
      {500, "", "service"},
      {302, "", "service"},  // redirects are not followed
      {418, "", "service"},
  };
  // Set before each call; the handler reads the case the loop is currently on.
  const Case* current = nullptr;
  service.server().Post("/v1/audio/transcriptions", [&](const auto&, httplib::Response& res) {
    res.status = current->status;
    // The redirect points at port 1, where nothing listens, so following it would answer network
    // rather than service.
    if (current->status == 302) res.set_header("Location", "https://127.0.0.1:1/elsewhere");
    res.set_content(current->body, "application/json");
  });
  for (const auto& c : cases) {
    current = &c;
    EXPECT_EQ(answer(voice_call()), c.expected) << c.status << " " << c.body;
  }
}

TEST_F(Transcription, AnOversizedAnswerIsNotReadToTheEnd) {
  write_key("sk-test");
  service.server().Post("/v1/audio/transcriptions", [&](const auto&, httplib::Response& res) {
    // About 5 MiB of text inside valid JSON; the expected answer is service, not the text.
    res.set_content(R"({"text":")" + std::string(5 * 1024 * 1024, 'a') + R"("})", "application/json");
  });
  EXPECT_EQ(answer(voice_call()), "service");
}

TEST_F(Transcription, NetworkFailuresAndTimeouts) {
  write_key("sk-test");
  // Nothing listens on port 1: the connection is refused.
  use_service("https://127.0.0.1:1/v1/audio/transcriptions");
  EXPECT_EQ(answer(voice_call()), "network");

  service.server().Post("/v1/audio/transcriptions", [&](const auto&, httplib::Response& res) {
    // Holds the response well past the 300 ms total set below; the gate is opened by the fixture's
    // destructor, or the 10 second limit lets the handler go.
    gate.hold(std::chrono::seconds(10));
    res.set_content(R"({"text":"late"})", "application/json");
  });
  use_service(service.url("/v1/audio/transcriptions"), std::chrono::milliseconds(300));
  EXPECT_EQ(answer(voice_call()), "timeout");
}

// A TLS listener that answers one request with "100 Continue" and then says nothing more.
class SilentAfterContinue {
 public:
  // Reuses the certificate and key that LoopbackTlsServer wrote into the same folder, so the CA
  // file the client trusts still matches.
  explicit SilentAfterContinue(const std::filesystem::path& dir) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, (dir / "server.crt").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, (dir / "server.key").c_str(), SSL_FILETYPE_PEM);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address has port 0, so bind takes any free port and getsockname reads back which one.
    socklen_t size = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), size);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve_one(); });
  }
  // Shutting down the listener wakes an accept that no client ever reached, so the join cannot
  // hang.
  ~SilentAfterContinue() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/v1/audio/transcriptions"; }

 private:
  void serve_one() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string request;
      char buffer[16384];
      int n = 0;
      // Reads only until the end of the headers, then answers 100 Continue and never sends a final
      // response.
      while (request.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
        request.append(buffer, static_cast<std::size_t>(n));
      const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
      SSL_write(ssl, interim.data(), static_cast<int>(interim.size()));
      // Reads (and drops) whatever comes until the client gives up.
      while (SSL_read(ssl, buffer, sizeof buffer) > 0) {
      }
    }
    SSL_free(ssl);
    ::close(fd);
  }
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(Transcription, SilenceAfterContinueIsATimeoutAndTheClipIsSentAtOnce) {
  write_key("sk-test");
  // About 2 MiB, so a client that waited for 100 Continue would have a reason to.
  const std::string large_clip = kOggClip + std::string(2 * 1024 * 1024, 'v');
  {
    SilentAfterContinue silent(f.home.root());
    use_service(silent.url(), std::chrono::milliseconds(1500));
    // With the server silent after 100 Continue, the 1.5 second total must still end the call,
    // answering timeout.
    EXPECT_EQ(answer(voice_call(large_clip)), "timeout");
  }
  // A large clip does not wait to be invited.
  std::promise<bool> asked_to_wait;
  service.server().Post("/v1/audio/transcriptions", [&](const httplib::Request& req, httplib::Response& res) {
    // set_value may be called only once, so this relies on a single request reaching the handler.
    asked_to_wait.set_value(req.has_header("Expect"));
    res.set_content(R"({"text":"hi"})", "application/json");
  });
  use_service(service.url("/v1/audio/transcriptions"));
  EXPECT_EQ(answer(voice_call(large_clip)), "text:hi");
  EXPECT_FALSE(asked_to_wait.get_future().get());
}

TEST_F(Transcription, ThreeRunAtOnceAFourthIsBusyAndALockDropsTheText) {
  write_key("sk-test");
  service.server().Post("/v1/audio/transcriptions", [&](const auto&, httplib::Response& res) {
    gate.hold(std::chrono::seconds(60));
    res.set_content(R"({"text":"done"})", "application/json");
  });
  std::vector<std::future<std::string>> running;
  for (int i = 0; i < 3; ++i)
    running.push_back(std::async(std::launch::async, [&] { return answer(voice_call()); }));
  // All three requests are now held inside the handler, so each permit is taken before the fourth
  // call is tried.
  ASSERT_TRUE(gate.wait_for_waiting(3, std::chrono::seconds(60)));
  EXPECT_EQ(answer(voice_call()), "busy");

  f.app.lock = std::make_unique<LockState>(true);
  // Locking while the three requests are in flight means their text, once it arrives, is answered
  // as locked instead.
  f.app.lock->lock({});  // the user locks while the requests are in flight
  gate.open();
  for (auto& r : running) EXPECT_EQ(r.get(), "locked");

  f.app.lock->unlock();
  // Succeeds only if all three calls gave their permits back despite ending locked.
  EXPECT_EQ(answer(voice_call()), "text:done");  // the permits came back
}

// A page's burst against a service that does not answer: only the three calls that hold a
// permit reach the blocking-work pool; the others hear "busy" at once, holding no thread.
TEST_F(Transcription, ABurstHoldsAPoolThreadPerPermitOnly) {
  write_key("sk-test");
  service.server().Post("/v1/audio/transcriptions", [&](const auto&, httplib::Response& res) {
    gate.hold(std::chrono::seconds(60));
    res.set_content(R"({"text":"done"})", "application/json");
  });
  register_transcription_commands(f.app.commands);
  // Each box collects the answer of one call sent through the registered handler and its pool.
  std::vector<test::AnswerBox> boxes(1000);
  for (auto& box : boxes) {
    Call c = voice_call();
    c.responder = box.responder();
    ASSERT_TRUE(invoke_handler(f.app, f.app.commands, std::move(c)));
  }
  ASSERT_TRUE(gate.wait_for_waiting(3, std::chrono::seconds(30)));
  // The refusals come at once: they are all in well before the bound.
  int busy = 0;
  // Polls every 20 ms for up to 5 seconds, recounting from zero each round with a zero wait, until
  // all 997 refusals are in.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       busy < 997 && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    busy = 0;
    for (auto& box : boxes) {
      if (auto a = box.wait(std::chrono::milliseconds(0)); a && !a->ok && a->text == "busy") ++busy;
    }
  }
  // Idle pool threads live on for seconds, so this counts every thread the burst made.
  const std::size_t pool_threads = f.blocking.threads();
  std::cout << "pool threads after the burst: " << pool_threads << "\n";
  EXPECT_EQ(busy, 997);
  // Only the three calls holding a permit may have taken a pool thread.
  EXPECT_LE(pool_threads, 3u);

  gate.open();
  int done = 0;
  for (auto& box : boxes) {
    // A successful answer's text is JSON, so the service's word arrives with its quotes.
    if (auto a = box.wait(std::chrono::seconds(30)); a && a->ok) done += a->text == R"("done")";
  }
  EXPECT_EQ(done, 3);
  // A fresh call after the burst succeeds only if every permit was returned.
  EXPECT_EQ(test::run_command(f.app, voice_call()).text, R"("done")") << "a permit was not given back";
}

// The pool cannot take the work (a process limit): the call hears so and the permit comes
// back, so a fourth call is not "busy".
TEST_F(Transcription, APermitComesBackWhenThePoolCannotTakeTheWork) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the child as a user of its own";
  register_transcription_commands(f.app.commands);
  const auto end = test::run_in_child_with_thread_limit([&]() -> std::string {
    // The child's own thread counts toward the limit of 1, so the pool can start no worker.
    test::set_thread_limit(1);
    std::string out;
    for (int i = 0; i < 4; ++i) {
      try {
        // The handler is called straight from the registry four times; four identical pool errors
        // and no busy show each permit came back.
        f.app.commands.find("transcribe_voice")->handler(f.app, voice_call());
        out += "handed off;";
      } catch (const CommandError& e) {
        out += std::string(e.what()) + ";";
      }
    }
    return out;
  });
  std::string expected;
  for (int i = 0; i < 4; ++i) expected += "no worker thread could be started;";
  EXPECT_EQ(end.answer, expected);
}

}  // namespace
