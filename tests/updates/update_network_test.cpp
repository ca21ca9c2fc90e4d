// The updater and the channel listener against a loopback HTTPS server.
#include <gtest/gtest.h>

#include <atomic>

#include "support/loopback_tls_server.h"
#include "support/temp_home.h"
#include "updates/signing.h"
#include "updates/update_error.h"
#include "updates/update_tasks.h"
#include "updates/updater.h"
#include "util/json.h"

namespace orlenta {
namespace {

using namespace std::chrono_literals;

// Serves the manifest and four packages: whole, slow, stalling, and over the size limit.
struct NetworkUpdater : ::testing::Test {
  NetworkUpdater() {
    package = std::string(300'000, 'p');
    package[1234] = 'q';
    // Reads the member at each request, so publish can change the offer between checks.
    server.server().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest, "application/json");
    });
    // Records the Accept header of the package request for the test to compare.
    server.server().Get("/pkg.tar.gz", [this](const httplib::Request& req, httplib::Response& res) {
      accept = req.get_header_value("Accept");
      res.set_content(package, "application/octet-stream");
    });
    // The package in pieces of 2 KiB, four a second; or its first piece, then nothing.
    server.server().Get("/slow.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(package.size(), "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // Each call waits 250 ms and sends up to 2048 bytes: a 24 KiB
                                 // package comes as 12 pieces over about 3 s, 8 KiB a second.
                                 std::this_thread::sleep_for(250ms);
                                 const size_t piece = std::min<size_t>(2048, package.size() - offset);
                                 return sink.write(package.data() + offset, piece);
                               });
    });
    server.server().Get("/stalled.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(package.size(), "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // After the first 2048 bytes, waits up to 400 × 50 ms unless the
                                 // fixture is ending.
                                 if (offset == 0) return sink.write(package.data(), 2048);
                                 for (int i = 0; i < 400 && !done; ++i) std::this_thread::sleep_for(50ms);
                                 return false;  // the server gives up after 20 seconds
                               });
    });
    server.server().Get("/huge.tar.gz", [](const httplib::Request&, httplib::Response& res) {
      // Announces one byte over the limit and sends one byte per call, so only the size check can
      // end it.
      res.set_content_provider(kMaxPackageBytes + 1, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write("x", 1);
                                 return true;
                               });
    });
  }
  // Ends the stalled handler's wait so the server can stop promptly.
  ~NetworkUpdater() override { done = true; }
  // A new updater each time, checking against the current version 0.1.1 and trusting the loopback
  // server's CA file.
  std::unique_ptr<Updater> updater() {
    UpdaterConfig config{server.url("/latest.json"), test::test_public_key(), true, "0.1.1",
                         server.ca_file().string()};
    config.download_stall = stall;
    return make_network_updater(config, home.root(), "orlenta-archive");
  }
  // Signs the current package with the trusted comment "version:" plus the version, so later
  // changes to package no longer match the signature.
  void publish(const std::string& version, const std::string& path = "/pkg.tar.gz") {
    manifest = Json{{"version", version}, {"notes", nullptr}, {"url", server.url(path)},
                    {"signature", test::minisign_sign(home.root(), package, "version:" + version)}}
                   .dump();
  }
  // An empty string means no UpdateError was thrown; any other exception propagates.
  std::string error_of(const std::function<void()>& step) {
    try {
      step();
      return "";
    } catch (const UpdateError& e) {
      return e.what();
    }
  }

  test::TempHome home;
  std::string manifest = "{}", package, accept;
  DownloadStallLimit stall;
  std::atomic<bool> done = false;
  test::LoopbackTlsServer server{home.root()};  // last, so it stops before what it reads goes
};

// The progress callback receives piece sizes whose sum equals the 300,000 bytes, plus the
// announced total. Once the running version is published, no release is offered.
TEST_F(NetworkUpdater, FindsDownloadsAndVerifiesANewRelease) {
  publish("0.2.0");
  const auto release = updater()->check();
  ASSERT_TRUE(release);
  EXPECT_EQ(release->download_url, server.url("/pkg.tar.gz"));

  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  const std::string bytes = updater()->download(*release, [&](std::uint64_t n, std::optional<std::uint64_t> t) {
    received += n;
    total = t;
  });
  EXPECT_EQ(bytes, package);
  EXPECT_EQ(received, package.size());
  EXPECT_EQ(total, package.size());
  EXPECT_EQ(accept, "application/octet-stream");

  publish("0.1.1");
  EXPECT_FALSE(updater()->check()) << "the running version is not offered again";
}

// Each failure has its own text: a 404, a package announced over the limit, bytes changed after
// signing, a manifest of 70 KiB against a 64 KiB limit, a 410 for the manifest, and a public key
// that decodes to something other than a key file.
TEST_F(NetworkUpdater, FailedRequestsAnswerTheirTexts) {
  publish("0.2.0", "/missing.tar.gz");
  auto release = updater()->check();
  ASSERT_TRUE(release);
  EXPECT_EQ(error_of([&] { updater()->download(*release, {}); }),
            "Download request failed with status: 404 Not Found");

  release->download_url = server.url("/huge.tar.gz");
  EXPECT_EQ(error_of([&] { updater()->download(*release, {}); }),
            "The update package is larger than the update size limit");

  publish("0.2.0");
  release = updater()->check();
  package[0] ^= 1;  // the server now sends other bytes than were signed
  EXPECT_EQ(error_of([&] { updater()->download(*release, {}); }),
            "The update package does not match its signature");

  manifest = std::string(70 * 1024, ' ');
  EXPECT_EQ(error_of([&] { updater()->check(); }), "The update manifest is larger than 64 KiB");
  server.server().Get("/gone.json", [](const httplib::Request&, httplib::Response& res) { res.status = 410; });
  UpdaterConfig config{server.url("/gone.json"), test::test_public_key(), true, "0.1.1", server.ca_file().string()};
  EXPECT_EQ(error_of([&] { make_network_updater(config, home.root(), "x")->check(); }),
            "Update manifest request failed with status: 410 Gone");
  config.public_key = "bm90IGEga2V5";
  EXPECT_EQ(error_of([&] { make_network_updater(config, home.root(), "x"); }), "Invalid update public key");
}

TEST_F(NetworkUpdater, AStalledDownloadFailsLongBeforeItsTimeLimitASlowOneCompletes) {
  // At 1024 bytes a second over 2 s, the slow server's 8 KiB a second passes, while the stalled
  // one, silent after its first 2048 bytes, is cut off near 2 s, long before its 20 s give-up.
  stall = {1024, 2s};  // instead of 30 seconds; curl measures the speed once a second
  package = std::string(24 * 1024, 'p');
  publish("0.2.0", "/slow.tar.gz");
  auto release = updater()->check();
  ASSERT_TRUE(release);
  // The long overall limit makes sure only the stall rule can end these downloads.
  release->timeout = 300s;
  EXPECT_EQ(updater()->download(*release, {}), package) << "8 KiB a second is slow but moving";

  release->download_url = server.url("/stalled.tar.gz");
  EXPECT_EQ(error_of([&] { updater()->download(*release, {}); }),
            "Download request failed: Timeout was reached")
      << "the stall ends the download, not the server giving up";
}

// Any 2xx status counts, with the type matched exactly and case-sensitively, though parameters
// after ";" are allowed. A missing type, a prefix, a control character, a redirect or a server
// error are all refused.
TEST(EventStreamResponse, AcceptsOnlySuccessWithTheEventStreamType) {
  struct Case { long status; std::optional<std::string> type; bool accepted; };
  for (const auto& c : std::vector<Case>{
           {200, "text/event-stream", true},
           {204, "text/event-stream; charset=utf-8", true},
           {200, "TEXT/EVENT-STREAM", false},
           {200, "text/plain", false},
           {200, "text/event-strea", false},
           {200, std::nullopt, false},
           {200, "text/event-stream\x01", false},
           {302, "text/event-stream", false},
           {500, "text/event-stream", false},
       })
    EXPECT_EQ(event_stream_accepted(c.status, c.type), c.accepted) << c.status << " " << c.type.value_or("none");
}

// A leading byte-order mark is dropped and comment lines are ignored. CRLF, CR and LF all end
// lines, and the space after a colon is optional. Several data lines are joined with "\n", and the
// type defaults to "message". An event with no data line is not dispatched, a bare "data" gives
// empty data, and an event cut off at the end is never dispatched.
TEST(EventStreamParser, ReadsEventsAsTheStandardDoes) {
  const std::string stream =
      "\xEF\xBB\xBF: a comment\r\n"
      "event: release\ndata: {\"v\":1}\n\n"
      "data: one\ndata:two\r\rid: 7\nretry: 10\n\n"
      "event: heartbeat\n\n"  // no data: not dispatched
      "event: ping\ndata\n\n"
      "data: unfinished";
  std::vector<std::pair<std::string, std::string>> events;
  EventStreamParser parser;
  // Fed in pieces of three bytes, so every boundary falls somewhere awkward once.
  for (std::size_t i = 0; i < stream.size(); i += 3)
    ASSERT_TRUE(parser.feed(std::string_view(stream).substr(i, 3),
                            [&](const StreamEvent& e) { events.emplace_back(e.type, e.data); }));
  EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{
                        {"release", "{\"v\":1}"}, {"message", "one\ntwo"}, {"ping", ""}}));

  // A single event over kMaxStreamEventBytes makes feed return false.
  EventStreamParser flooded;
  EXPECT_FALSE(flooded.feed("data: " + std::string(kMaxStreamEventBytes, 'x'), [](const StreamEvent&) {}));
}

TEST(EventStreamBackoff, DoublesFromTwoUpToSixtySecondsAndStartsAgainAfterAnEvent) {
  ListenerTiming timing;
  ListenerBackoff backoff(timing);
  std::vector<long> waits;
  for (bool got_event : {false, false, false, false, false, false, false, false, true, false, true})
    waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(backoff.after_attempt(got_event)).count());
  // Doubles from 2 s and caps at 60 s; any attempt that got an event resets the next wait to 2 s.
  EXPECT_EQ(waits, (std::vector<long>{2, 4, 8, 16, 32, 60, 60, 60, 2, 4, 2}));
  // The default timings.
  EXPECT_EQ(timing.idle_timeout, 55s);
  EXPECT_EQ(timing.head_timeout, 15s);
  EXPECT_EQ(timing.connect_timeout, 10s);
}

struct ChannelListener : ::testing::Test {
  ChannelListener() {
    server.server().Get("/events", [this](const httplib::Request&, httplib::Response& res) {
      // Sends the body, then holds the stream open and silent for up to 20 s; if that time runs
      // out before the test ends, the server marks that it ended the stream.
      res.set_chunked_content_provider(content_type, [this](size_t, httplib::DataSink& sink) {
        if (!body.empty()) sink.write(body.data(), body.size());
        // Then stay open and silent until the test ends; only a listener without a
        // deadline lets the server end it.
        for (int i = 0; i < 400 && !done; ++i) std::this_thread::sleep_for(50ms);
        if (!done) ended_by_server = true;
        sink.done();
        return true;
      });
    });
  }
  ~ChannelListener() override { done = true; }
  bool listen() {
    // Records the force flag of each check the listener asks for.
    UpdateTasks tasks([this](bool force) { checks.push_back(force); }, timing, server.ca_file().string());
    return tasks.listen_once(server.url("/events"));
  }

  test::TempHome home;
  std::string content_type = "text/event-stream";
  std::string body;
  std::atomic<bool> done = false, ended_by_server = false;
  std::vector<bool> checks;
  // Short timings, so a silent stream is dropped within seconds instead of the default 55 s.
  ListenerTiming timing{1000ms, 2000ms, 1500ms, 10ms, 100ms};
  test::LoopbackTlsServer server{home.root()};  // last, so it stops before what it reads goes
};

// Only the release event asks for a check, and that check is forced; the data-only event does not.
// The listener drops the stream itself, no sooner than the idle timeout after the last event.
TEST_F(ChannelListener, AReleaseEventRunsAForcedCheckOtherEventsOnlyKeepTheStreamAlive) {
  body = "event: release\ndata: 0.2.0\n\ndata: hello\n\n";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(listen());
  EXPECT_EQ(checks, std::vector<bool>{true});
  EXPECT_GE(std::chrono::steady_clock::now() - start, timing.idle_timeout)
      << "the deadline is armed again after the last event";
  EXPECT_FALSE(ended_by_server) << "the listener dropped the silent stream at its deadline";
}

// A stream with only comments, or with the wrong content type, counts as a failed attempt, and a
// release event sent with the wrong type asks for no check.
TEST_F(ChannelListener, ASilentOrRefusedStreamIsAFailedAttempt) {
  body = ": only comments\n\n";
  EXPECT_FALSE(listen());
  content_type = "text/plain";
  body = "event: release\ndata: x\n\n";
  EXPECT_FALSE(listen());
  EXPECT_TRUE(checks.empty());
}

}  // namespace
}  // namespace orlenta
