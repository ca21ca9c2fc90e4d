// A keyring that never answers (with an access request waiting at its prompt), one that
// errs after a delay and one whose replies make no sense, a transcription service and an
// update host (its check and its download) that never answer cost their own work only:
// with the runtime at one thread and 1,000 captures queued, the other asynchronous commands
// answer at once, other blocking work starts at once, the process keeps its threads, the
// keyring is asked once, and once a keyring answers the archive works without a restart.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>

#include "archive/archive_commands.h"
#include "archive/archive_state.h"
#include "archive/build_approval.h"
#include "links/link_commands.h"
#include "log/diagnostic_log.h"
#include "linux/linux_keyring.h"
#include "session_services.h"
#include "settings/settings.h"
#include "support/temp_home.h"
#include "transcription/transcription_commands.h"
#include "transcription/voice_transcription.h"
#include "updates/updates_fixture.h"
#include "util/base64.h"

namespace orlenta {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A TLS service that takes connections and never says a word. Closing it resets them, so a
// request still waiting ends at once.
class SilentService {
 public:
  SilentService() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("the silent service could not listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
      for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
      }
    });
  }
  ~SilentService() { close(); }
  void close() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);  // ends the accept
    acceptor_.join();
    ::close(fd_);
    fd_ = -1;
    for (int client : clients_) {
      const linger reset{1, 0};
      ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      ::close(client);
    }
  }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::size_t connections() {
    std::lock_guard lock(mutex_);
    return clients_.size();
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> clients_;
};

std::size_t process_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

std::string log_text() {
  std::ifstream in(*log_file_path());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t count_lines(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// How each misbehaving keyring is met.
struct KeyringCase {
  const char* tag;
  const char* name;
  std::vector<std::string> options;  // of silent_secret_service.py
  bool access_request_waits;  // the archive window asked for access and the prompt waits
};
void PrintTo(const KeyringCase& c, std::ostream* os) { *os << c.name; }

struct SilentPeers : ::testing::TestWithParam<KeyringCase> {
  static void SetUpTestSuite() { test::use_private_session_bus(); }

  SilentPeers() {
    app.lock = std::make_unique<LockState>(true);
    app.active_label = std::make_unique<ActiveLabel>();
    app.archive = std::make_unique<ArchiveState>(fake.clock.monotonic());
    register_archive_commands(app.commands);
    register_transcription_commands(app.commands);
    register_update_commands(app.commands);
    register_link_commands(app.commands);
    for (const char* label : {"settings", "wa-default"}) {
      platform::WindowSpec spec;
      spec.label = label;
      fake.windows.create(spec);
    }
    fake.windows.windows["wa-default"].focused = true;

    // This build approved, archiving on.
    std::filesystem::create_directories(home.data_dir());
    write_build_approval(home.data_dir() / kApprovedBuildMarker,
                         std::get<archive_crypto::Digest>(compute_build_fingerprint()));
    Settings settings;
    settings.archive_enabled = true;
    save_settings(settings);

    TranscriptionService transcription;
    transcription.url = transcription_service.url("/v1/audio/transcriptions");
    app.voice = new_voice_transcription(transcription);
    std::ofstream(home.data_dir() / "openai-transcript.key") << "sk-test\n";

    // A release found earlier; every later check hangs in the update host.
    auto script = std::make_shared<test::FakeUpdaterScript>();
    script->during_check = [host = update_host_answers, reached = checks_reached] {
      ++*reached;
      host.wait_for(60s);
    };
    script->during_download = [host = update_host_answers, started = download_started] {
      started->set_value();
      host.wait_for(60s);
    };
    app.updates = std::make_unique<Updates>(*Url::parse("https://updates.example.org/latest.json"),
                                            home.data_dir() / "update-notices.json", Preferences{},
                                            [script] { return std::make_unique<test::FakeUpdater>(script); });
    app.updates->state.phase = UpdatePhase::Available;
    app.updates->state.pending = test::release_of("0.2.0");
    update_script = script;
  }

  ~SilentPeers() override {
    // Whatever still waits on a peer ends before the pools go.
    update_host.set_value();
    transcription_service.close();
    secret_service_disconnect();
    // What those peers held then finishes before the app goes: it still reaches the app.
    blocking.reset();
    runtime.reset();
  }

  std::shared_ptr<test::CallAnswer> dispatch(const std::string& label, const std::string& command,
                                             Json args = Json::object()) {
    Call call;
    call.command = command;
    call.caller.label = label;
    call.caller.local_page = label != "wa-default";
    call.caller.page_url = call.caller.local_page ? "app://localhost/index.html" : "https://web.whatsapp.com/";
    call.args = std::move(args);
    if (command == "transcribe_voice") {
      call.request.headers["x-orlenta-voice"] = app.voice->grant_token();
      call.request.body = Json{{"audio", encode_base64(std::string("OggS\0\2voice-bytes", 17))}}.dump();
    }
    auto answer = test::answer_of(call);
    EXPECT_TRUE(invoke_handler(app, app.commands, std::move(call))) << command;
    return answer;
  }

  std::shared_ptr<test::CallAnswer> capture(int n) {
    return dispatch("wa-default", "archive_capture",
                    {{"message", {{"message_id", "msg-" + std::to_string(n)}, {"chat", "Family"},
                                  {"sender", "Ana"}, {"body", "hello " + std::to_string(n)},
                                  {"timestamp", "[10:01, 3/4/2026] Ana:"}, {"outgoing", false},
                                  {"deleted", false}, {"source", "dom"}}}});
  }

  // How long the command took to answer (the bound when it did not).
  Clock::duration answer_time(const std::string& label, const std::string& command, Json args,
                              Clock::duration bound = 5s) {
    const auto start = Clock::now();
    auto answer = dispatch(label, command, std::move(args));
    answer->wait(std::chrono::duration_cast<std::chrono::milliseconds>(bound));
    return Clock::now() - start;
  }

  test::TempHome home;
  test::FakePlatform fake;
  SilentService transcription_service;
  std::promise<void> update_host;
  std::shared_future<void> update_host_answers = update_host.get_future().share();
  std::shared_ptr<std::promise<void>> download_started = std::make_shared<std::promise<void>>();
  std::shared_ptr<std::atomic<int>> checks_reached = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<test::FakeUpdaterScript> update_script;
  linux_platform::LinuxKeyring keyring;  // the program's own waits
  // One thread: any work that waits on a peer on the runtime stalls every other command.
  std::optional<Runtime> runtime{std::in_place, 1};
  std::optional<BlockingPool> blocking{std::in_place};
  App app{platform::Platform{fake.main_thread, fake.windows, fake.tray, fake.notifier, fake.shortcut,
                             fake.autostart, keyring, fake.biometrics, fake.idle_clock, fake.workspace,
                             fake.application, fake.clock},
          *runtime, *blocking};
};

TEST_P(SilentPeers, OnlyTheirOwnWorkWaitsAndTheArchiveWorksOnceAKeyringAnswers) {
  const KeyringCase& kind = GetParam();
  const std::size_t threads_before = process_threads();
  auto bad_keyring = std::make_unique<test::SilentSecretService>(kind.options);

  const auto burst_start = Clock::now();
  std::shared_ptr<test::CallAnswer> access_request;
  if (kind.access_request_waits)
    access_request = dispatch("settings", "archive_list", {{"limit", 10}, {"requestAccess", true}});
  std::vector<std::shared_ptr<test::CallAnswer>> captures;
  for (int i = 0; i < 1000; ++i) captures.push_back(capture(i));
  const auto forced_check = dispatch("settings", "update_action", {{"action", "check"}});
  // A check that finds a download running answers at once: the download starts once the
  // check waits in the update host.
  const bool check_in_time = test::wait_until([&] { return *checks_reached > 0; }, 1s);
  const auto download = dispatch("settings", "update_action", {{"action", "download"}});
  const auto transcription = dispatch("wa-default", "transcribe_voice");

  // Other blocking work starts at once; the asynchronous commands answer at once
  // throughout (measured from the burst on: nothing waits for the check first).
  auto download_began = download_started->get_future();
  const bool download_in_time = download_began.wait_for(1s) == std::future_status::ready;
  const auto download_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - burst_start).count();
  const bool transcription_in_time =
      test::wait_until([&] { return transcription_service.connections() > 0; }, 1s);
  const auto transcription_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - burst_start).count();
  Clock::duration slowest{};
  std::string slowest_command;
  std::size_t most_threads = process_threads();
  while (Clock::now() - burst_start < 7s) {
    for (const auto& [label, command, args] :
         std::vector<std::tuple<std::string, std::string, Json>>{
             {"wa-default", "update_notice", {{"action", "read"}}},
             {"settings", "update_action", {{"action", "status"}}},
             {"settings", "use_for_whatsapp_links", Json::object()}}) {
      const auto took = answer_time(label, command, args);
      if (took > slowest) slowest = took, slowest_command = command;
      most_threads = std::max(most_threads, process_threads());
    }
    std::this_thread::sleep_for(200ms);
  }
  const auto slowest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count();
  std::cout << kind.name << ": threads " << threads_before << " before, at most " << most_threads
            << "; the download began after " << download_ms << " ms, the transcription after "
            << transcription_ms << " ms; slowest answer " << slowest_command << " after " << slowest_ms
            << " ms\n";
  EXPECT_TRUE(check_in_time) << "the update check waited behind the keyring";
  EXPECT_TRUE(download_in_time) << "the download waited behind the keyring";
  EXPECT_TRUE(transcription_in_time) << "the transcription waited behind the keyring";
  EXPECT_LT(slowest, 1s) << slowest_command << " waited behind the silent peers";
  EXPECT_LT(most_threads, 64u) << "the backlog took threads";
  EXPECT_FALSE(transcription->wait(0ms)) << "the service never answered";
  EXPECT_FALSE(forced_check->wait(0ms)) << "the update host never answered";
  EXPECT_FALSE(download->wait(0ms)) << "the update host never sent the package";

  // Beyond the backlog a capture is dropped at once, and the log says so once.
  if (kind.access_request_waits) {
    const auto dropped = std::count_if(captures.begin(), captures.end(), [](const auto& answer) {
      return answer->wait(0ms) && answer->text == "false";
    });
    EXPECT_GE(dropped, 400);
    EXPECT_LE(dropped, 401) << "the access request may still have been waiting for its turn";
    EXPECT_EQ(count_lines(log_text(), "archive: the capture backlog is full"), 1u);
  }

  // The keyring was asked once: the open that failed (or still waits) counts as no access,
  // and the back-off spares every queued capture.
  if (access_request) {
    EXPECT_FALSE(access_request->wait(0ms)) << "the prompt still waits";
  }
  const auto calls = bad_keyring->end();
  std::cout << kind.name << ": keyring calls " << calls.size() << "\n";
  EXPECT_EQ(calls, std::vector<std::string>{"OpenSession"});
  bad_keyring.reset();
  if (access_request) {
    ASSERT_TRUE(access_request->wait(5s));
    EXPECT_EQ(access_request->text.rfind("could not read the archive key from the system keyring: ", 0), 0u)
        << access_request->text;
  }
  // No capture was stored; a full backlog dropped the rest at once.
  for (const auto& answer : captures) {
    ASSERT_TRUE(answer->wait(10s)) << "a capture still waits for the keyring";
    if (answer->text != "archive capture rate limit exceeded") {
      EXPECT_EQ(answer->text, "false");
    }
  }

  // A keyring that answers, after the back-off: the same process opens the archive.
  // (A daemon still making its collection says no access: the next minute asks again.)
  test::KeyringDaemon answering_keyring;
  std::string stored;
  for (int minute = 0; minute < 5 && stored != "true"; ++minute) {
    fake.clock.advance(61s);
    const auto after = capture(10000 + minute);
    ASSERT_TRUE(after->wait(10s));
    stored = after->text;
  }
  EXPECT_EQ(stored, "true");
  if (kind.access_request_waits) {
    EXPECT_EQ(count_lines(log_text(), "captures were dropped while the backlog was full"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keyrings, SilentPeers,
    ::testing::Values(
        KeyringCase{"SilentWithAPrompt", "silent, an access request at its prompt", {}, true},
        KeyringCase{"ErrsAfterADelay", "an error after 4.5 s", {"--error-after", "4.5"}, false},
        KeyringCase{"MalformedReplies", "malformed replies", {"--malformed"}, false}),
    [](const auto& info) { return std::string(info.param.tag); });

}  // namespace
}  // namespace orlenta
