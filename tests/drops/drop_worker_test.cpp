// One drop from the worker's side: the target, the feed to the page, the commit and what
// the user is told.
#include "drops/drop_worker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "drops/drop_page_double.h"
#include "drops/drop_target.h"
#include "log/log_file_reader.h"
#include "support/temp_home.h"

namespace orlenta::drops {
namespace {

namespace fs = std::filesystem;
using Notices = std::vector<std::pair<std::string, std::string>>;

TEST(FileDropTarget, ReadFromThePagesReply) {
  // A reply counts as a target only in two forms. The first is an object with a string "chat" and
  // a boolean "row", in any key order, with extra keys and trailing spaces allowed. The second is
  // a two-element array of a string and a boolean. A repeated key, a missing or mistyped field, an
  // extra array element, trailing text, null, false and an empty reply all give no target.
  const std::pair<const char*, std::optional<std::pair<std::string, bool>>> cases[] = {
      {R"({"chat":"Alice","row":true})", std::pair<std::string, bool>{"Alice", true}},
      {R"({"row":false,"chat":"Bob","extra":[1]} )", std::pair<std::string, bool>{"Bob", false}},
      {R"(["Family",true])", std::pair<std::string, bool>{"Family", true}},
      {R"({"chat":"A","chat":"B","row":true})", std::nullopt},
      {R"({"chat":"A"})", std::nullopt},
      {R"({"chat":1,"row":true})", std::nullopt},
      {R"(["A",true,1])", std::nullopt},
      {R"({"chat":"A","row":true} x)", std::nullopt},
      {"null", std::nullopt},
      {"false", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [reply, want] : cases) {
    const auto got = parse_file_drop_target(reply);
    ASSERT_EQ(got.has_value(), want.has_value()) << reply;
    if (got) {
      EXPECT_EQ(std::make_pair(got->chat, got->row), *want) << reply;
    }
  }
  // Quotes inside the chat name are escaped, so the output stays valid JSON.
  EXPECT_EQ(file_drop_target_json({"Ann \"A\"", true}), R"({"chat":"Ann \"A\"","row":true})");
}

class Worker : public ::testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = home_.root() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Builds a job whose target is already settled: the given reply is sent, or with no reply the
  // channel is closed. Ids start at 40 and rise by one per job, which the log lines and commit
  // scripts below rely on.
  DropJob job(std::vector<fs::path> paths, std::optional<std::string> target = R"({"chat":"Alice","row":true})") {
    DropJob j{std::make_shared<TargetReply>(), std::move(paths), next_id_++};
    if (target) j.target_reply->send(*target);
    else j.target_reply->close();
    return j;
  }
  test::TempHome home_;
  test::DropPage page_;
  std::uint64_t next_id_ = 40;
};

TEST_F(Worker, StreamsTheAcceptedFilesAndCommitsThem) {
  fs::create_directory(home_.root() / "folder");
  serve_drop(job({file("a.png", "PNG!"), home_.root() / "folder", file("b.txt", "hello")}), page_.window());
  // The folder is skipped by vetting, so two files are fed, each as begin, chunk and end, and one
  // commit follows. File numbers count accepted files only, so b.txt is the third path but file 1.
  EXPECT_EQ(page_.ops(), (std::vector<std::string>{"begin", "chunk", "end", "begin", "chunk", "end", "commit"}));
  EXPECT_NE(page_.scripts[3].find(R"(file:1,name:"b.txt",type:"text/plain",size:5)"), std::string::npos);
  EXPECT_EQ(page_.received(), "PNG!hello");
  // Unlike the feed messages, the commit script evaluates to "NOHANDLER" when the page has no feed
  // function. That gives the worker a reply it can report.
  EXPECT_EQ(page_.scripts.back(),
            "window.__orlentaDropFeed?window.__orlentaDropFeed({op:\"commit\",drop:40,files:2,"
            "target:{\"chat\":\"Alice\",\"row\":true}}):\"NOHANDLER\"");
  // The skip notice is shown even though the commit reply accounted for both files.
  EXPECT_EQ(page_.notices, (Notices{{"Some files were not attached", "Not attached: 1 folder(s) or special file."}}));
  const auto log = test::log_messages();
  for (const char* line : {"dragdrop: drop #40 file 0: streamed 4 bytes (image/png)",
                           "dragdrop: drop #40 file 1: streamed 5 bytes (text/plain)",
                           "dragdrop: drop #40: committed 2 file(s), awaiting ack",
                           "dragdrop: drop #40 commit ack: \"QUEUED:2\""})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

TEST_F(Worker, NoTargetNoTrace) {
  for (std::optional<std::string> reply : {std::optional<std::string>("null"), std::optional<std::string>("false"),
                                           std::optional<std::string>(R"({"chat":"A"})"),
                                           std::optional<std::string>()}) {
    // Each of these replies names no target: null, false, an object without "row", and a closed
    // channel. In every case the drop ends without a script, a notice or a log line.
    serve_drop(job({file("a.txt", "a")}, reply), page_.window());
  }
  EXPECT_TRUE(page_.scripts.empty());
  EXPECT_TRUE(page_.notices.empty());
  EXPECT_TRUE(test::log_messages().empty() || test::log_messages() == std::vector<std::string>{""});
}

TEST_F(Worker, WhatTheCommitReplyTellsTheUser) {
  struct Case {
    std::string reply;
    Notices notices;
  };
  // Two files are sent in each case. "QUEUED:n" with n below 2 reports the difference as files not
  // received. EMPTY, ERR and NOHANDLER all give the same not-ready notice. Only QUEUED:2 stays
  // silent.
  const Case cases[] = {
      {"\"QUEUED:2\"", {}},
      // The page kept fewer files than it was sent: that is not a success.
      {"\"QUEUED:1\"", {{"Some files were not attached", "Not attached: 1 file WhatsApp did not receive."}}},
      {"\"QUEUED:0\"", {{"Some files were not attached", "Not attached: 2 files WhatsApp did not receive."}}},
      {"\"EMPTY\"", {{"Files not attached", "WhatsApp wasn't ready to receive the dropped files. Please try again."}}},
      {"\"ERR\"", {{"Files not attached", "WhatsApp wasn't ready to receive the dropped files. Please try again."}}},
      {"\"NOHANDLER\"",
       {{"Files not attached", "WhatsApp wasn't ready to receive the dropped files. Please try again."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    test::DropPage page;
    const auto answer = page.answer;
    // The default answer is copied first, so the replacement can fall back to it for every message
    // except the commit without calling itself.
    page.answer = [&](const std::string& script) {
      return test::read_message(script).op == "commit" ? PageReply{true, c.reply} : answer(script);
    };
    serve_drop(job({file("a.txt", "a"), file("b.txt", "b")}), page.window());
    EXPECT_EQ(page.notices, c.notices);
  }
}

TEST_F(Worker, APageFailureAbandonsTheDrop) {
  page_.answer = [](const std::string& script) {
    return test::read_message(script).op == "end" ? PageReply{false, "web process gone"} : PageReply{true, "\"OK\""};
  };
  // The page fails the end message of the first file. The second file and the commit are never
  // sent. The missing third path goes unmentioned: the user gets the single hand-off failure, not
  // a skip summary.
  serve_drop(job({file("a.txt", "a"), file("b.txt", "b"), home_.root() / "missing"}), page_.window());
  EXPECT_EQ(page_.ops(), (std::vector<std::string>{"begin", "chunk", "end"}));
  EXPECT_EQ(page_.notices,
            (Notices{{"Files not attached", "The dropped files couldn't be handed to WhatsApp. Please try again."}}));
  const auto log = test::log_messages();
  EXPECT_NE(std::find(log.begin(), log.end(), "dragdrop: drop #40: eval failed, abandoning drop: web process gone"),
            log.end());
}

TEST_F(Worker, NothingStreamedStillTellsWhy) {
  fs::create_directory(home_.root() / "d");
  serve_drop(job({home_.root() / "d"}), page_.window());
  EXPECT_TRUE(page_.scripts.empty());
  EXPECT_EQ(page_.notices, (Notices{{"Some files were not attached", "Not attached: 1 folder(s) or special file."}}));
}

TEST_F(Worker, LargeDropsAreAnnounced) {
  const fs::path big = home_.root() / "big.mp4";
  std::ofstream(big).close();
  // 40 MiB plus 600 KiB is reported as 41 MB. The announcement is the first notice, and the drop
  // still ends in a commit.
  fs::resize_file(big, 40 * 1024 * 1024 + 600 * 1024);
  serve_drop(job({big}), page_.window());
  ASSERT_FALSE(page_.notices.empty());
  EXPECT_EQ(page_.notices[0], std::make_pair(std::string("Attaching files"),
                                             std::string("Streaming 1 file(s), 41 MB — large videos take a moment. "
                                                         "The window stays usable.")));
  EXPECT_EQ(page_.ops().back(), "commit");
}

// A page that never runs one message holds neither the drop nor the window: the drop is
// given up within its wait and the next one is delivered.
TEST_F(Worker, APageThatNeverAnswersEndsTheDropAndTheNextOneWorks) {
  struct Case {
    std::string silent_on;
    std::vector<std::string> ops;
  };
  const Case cases[] = {
      {"begin", {"begin"}},
      {"chunk", {"begin", "chunk"}},
      {"end", {"begin", "chunk", "end"}},
      {"commit", {"begin", "chunk", "end", "commit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.silent_on);
    test::DropPage page;
    // Both waits are cut to 50 ms so a silent message fails fast; the expected log text names that
    // 50 ms.
    page.waits = {std::chrono::milliseconds(50), std::chrono::milliseconds(50)};
    const DropJob stalled = job({file("a.txt", "a")});
    // The trailing comma keeps this pattern from matching a drop whose id only begins with the
    // same digits.
    const std::string of_stalled = "drop:" + std::to_string(stalled.id) + ",";
    const auto answer = page.answer;
    // Only the stalled drop's message of the chosen op goes unanswered. Its promise is kept in
    // page.unanswered, so the future stays pending rather than broken.
    page.answer = [&](const std::string& script) -> std::optional<PageReply> {
      if (test::read_message(script).op == c.silent_on && script.find(of_stalled) != std::string::npos)
        return std::nullopt;
      return answer(script);
    };
    // The drop runs on another thread so that a worker which never gives up can be caught. After
    // 10 s the pending promises are failed to free it, and then the test fails.
    auto served = std::async(std::launch::async, [&] { serve_drop(stalled, page.window()); });
    if (served.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let the worker go, or the test would never end.
      for (auto& reply : page.unanswered) reply.set_value({false, "released by the test"});
      served.wait();
      FAIL() << "the drop still waits for the page";
    }
    EXPECT_EQ(page.ops(), c.ops);
    EXPECT_EQ(page.notices,
              (Notices{{"Files not attached", "The dropped files couldn't be handed to WhatsApp. Please try again."}}));
    // A silent commit is logged as a commit failure. Silence on any earlier message abandons the
    // drop with the general eval-failure text.
    const std::string failed = c.silent_on == "commit" ? ": commit eval failed: " : ": eval failed, abandoning drop: ";
    const auto log = test::log_messages();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "dragdrop: drop #" + std::to_string(stalled.id) + failed +
                            "the page did not answer within 50 ms"),
              log.end());

    page.scripts.clear();
    page.notices.clear();
    // The same page then serves a fresh drop in full, showing the stalled one left nothing behind.
    serve_drop(job({file("b.txt", "b")}), page.window());
    EXPECT_EQ(page.ops(), (std::vector<std::string>{"begin", "chunk", "end", "commit"}));
    EXPECT_TRUE(page.notices.empty());
  }
}

TEST_F(Worker, DropsOfOneWindowAreServedInOrder) {
  std::mutex mutex;
  std::vector<std::string> seen;
  // The window answers every message at once with the same reply. The mutex is needed because the
  // worker's thread appends to seen while the test thread reads it.
  DropWindow window{[&](std::string script) {
                      std::lock_guard lock(mutex);
                      seen.push_back(script);
                      std::promise<PageReply> reply;
                      reply.set_value({true, "\"QUEUED:1\""});
                      return reply.get_future();
                    },
                    [](const std::string&, const std::string&) {},
                    {}};
  auto worker = std::make_shared<DropWorker>(window);
  ASSERT_TRUE(worker->start());
  std::vector<std::shared_ptr<TargetReply>> replies;
  for (int i = 0; i < 5; ++i) {
    DropJob j{std::make_shared<TargetReply>(), {file(std::string("f").append(std::to_string(i)), "x")}, 100u + i};
    replies.push_back(j.target_reply);
    ASSERT_TRUE(worker->enqueue(std::move(j)));
  }
  // Answered last-first: the worker still serves the first drop first.
  for (int i = 4; i >= 0; --i) replies[i]->send(R"(["Alice",false])");
  // Each drop sends four messages (begin, chunk, end, commit), so five drops give 20. Polling
  // stops after at most 500 tries of 10 ms each.
  for (int tries = 0; tries < 500; ++tries) {
    {
      std::lock_guard lock(mutex);
      if (seen.size() == 20) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 20u);
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(seen[i * 4].find("drop:" + std::to_string(100 + i) + ","), std::string::npos) << seen[i * 4];
  worker->close();
  // Once closed, the worker refuses further jobs.
  EXPECT_FALSE(worker->enqueue(DropJob{std::make_shared<TargetReply>(), {}, 200}));
}

}  // namespace
}  // namespace orlenta::drops
