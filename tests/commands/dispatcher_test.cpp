/*
 * Checks how invoke_handler looks up a command in a CommandTable and answers it through the call's
 * Responder in each CommandMode. Sync handlers settle the responder before invoke_handler returns,
 * and Async handlers run on another thread and answer there. Blocking handlers, and work handed to
 * answer_on_blocking_pool, wait without holding a runtime worker. AnswerBox collects each answer
 * as an ok flag plus text: JSON text for values, the message for errors. The last test runs in a
 * child process under a thread limit to show that work which cannot get a thread is still
 * answered.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "commands/args.h"
#include "commands/command_runner.h"
#include "support/app_fixture.h"
#include "support/thread_limit.h"

using namespace orlenta;
using test::AnswerBox;

namespace {

// Builds a call as if it came from the local settings page, with an empty object as arguments
// unless other arguments are given.
Call make_call(const std::string& name, Json args = Json::object()) {
  Call c;
  c.command = name;
  c.caller.label = "settings";
  c.caller.local_page = true;
  c.args = std::move(args);
  return c;
}

}  // namespace

TEST(Dispatcher, MatchesTheWholeNameExactlyAndLeavesUnknownNamesUnanswered) {
  test::AppFixture f;
  CommandTable table;
  int runs = 0;
  table.add("get_settings", CommandMode::Sync, [&](App&, const Call&) { ++runs; return Json(1); });
  // Near misses: a prefix, a trailing space, another letter case, an extra character and the empty
  // name. invoke_handler returning false with the responder still unsettled is how an unknown name
  // shows, and the handler must never run.
  for (const char* name : {"get_setting", "get_settings ", "GET_SETTINGS", "get_settingsx", ""}) {
    AnswerBox box;
    Call c = make_call(name);
    c.responder = box.responder();
    EXPECT_FALSE(invoke_handler(f.app, table, c)) << name;
    EXPECT_FALSE(c.responder.settled()) << name;
  }
  EXPECT_EQ(runs, 0);
}

TEST(Dispatcher, SynchronousCommandsAnswerBeforeReturning) {
  test::AppFixture f;
  CommandTable table;
  table.add("value", CommandMode::Sync, [](App&, const Call& c) { return Json{{"got", arg_text(c, "msg")}}; });
  table.add("nothing", CommandMode::Sync, [](App&, const Call&) { return Json(nullptr); });
  // Both a CommandError and a std::out_of_range become an error answer whose text is what().
  table.add("refuse", CommandMode::Sync, [](App&, const Call&) -> Json { throw CommandError("forbidden"); });
  table.add("crash", CommandMode::Sync, [](App&, const Call&) -> Json { throw std::out_of_range("vector index"); });
  table.add("bad_utf8", CommandMode::Sync, [](App&, const Call&) { return Json("\xff"); });

  struct Case {
    std::string name;
    Json args;
    bool ok;
    std::string text;
  } cases[] = {
      {"value", {{"msg", "hi"}}, true, R"({"got":"hi"})"},
      {"value", Json::object(), false,
       "invalid args `msg` for command `value`: command value missing required key msg"},
      {"nothing", Json::object(), true, "null"},
      {"refuse", Json::object(), false, "forbidden"},
      {"crash", Json::object(), false, "vector index"},
  };
  for (const auto& c : cases) {
    AnswerBox box;
    Call call = make_call(c.name, c.args);
    call.responder = box.responder();
    ASSERT_TRUE(invoke_handler(f.app, table, call));
    // settled() is checked as soon as invoke_handler returns, before any wait, and this is what
    // shows that a Sync command answers synchronously.
    ASSERT_TRUE(call.responder.settled()) << c.name;
    auto answer = box.wait();
    EXPECT_EQ(answer->ok, c.ok) << c.name;
    EXPECT_EQ(answer->text, c.text) << c.name;
  }
  // A value that cannot be serialised still gets an answer (an error), never a crash.
  AnswerBox box;
  // The handler returns a string holding a byte that is not UTF-8. Serialising it fails, and that
  // failure must come back as ok=false.
  Call call = make_call("bad_utf8");
  call.responder = box.responder();
  ASSERT_TRUE(invoke_handler(f.app, table, call));
  EXPECT_FALSE(box.wait()->ok);
}

TEST(Dispatcher, AsynchronousCommandsRunOnTheRuntimeAndAnswerThere) {
  test::AppFixture f;
  CommandTable table;
  // The test's own thread id is recorded so the handler can tell whether it ran on another thread.
  const auto caller_thread = std::this_thread::get_id();
  std::atomic<bool> on_other_thread{false};
  table.add("slow", CommandMode::Async, [&](App&, const Call& c) {
    on_other_thread = std::this_thread::get_id() != caller_thread;
    // With n = 41 the answer text is 42, the JSON text of the sum.
    return Json(arg_u32(c, "n") + 1);
  });
  table.add("fails", CommandMode::Async, [](App&, const Call&) -> Json { throw CommandError("locked"); });

  AnswerBox ok_box;
  Call ok = make_call("slow", {{"n", 41}});
  ok.responder = ok_box.responder();
  EXPECT_TRUE(invoke_handler(f.app, table, std::move(ok)));
  auto answer = ok_box.wait();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->text, "42");
  EXPECT_TRUE(on_other_thread);

  // Argument decoding happens in the task too, with the same texts.
  AnswerBox bad_box;
  // -1 is outside u32, so the task answers with the same argument refusal the synchronous path
  // would give.
  Call bad = make_call("slow", {{"n", -1}});
  bad.responder = bad_box.responder();
  EXPECT_TRUE(invoke_handler(f.app, table, std::move(bad)));
  EXPECT_EQ(bad_box.wait()->text,
            "invalid args `n` for command `slow`: invalid value: integer `-1`, expected u32");

  AnswerBox fail_box;
  Call fail = make_call("fails");
  fail.responder = fail_box.responder();
  EXPECT_TRUE(invoke_handler(f.app, table, std::move(fail)));
  EXPECT_EQ(fail_box.wait()->text, "locked");
}

// Work that waits on a peer (a Blocking command, or work a handler hands off) holds no
// runtime worker: with both of the runtime's workers' worth of it waiting, and more, an
// asynchronous command still answers at once; the waiting work answers when it ends,
// failures with their texts.
TEST(Dispatcher, WorkThatWaitsOnAPeerLeavesTheRuntimeFree) {
  test::AppFixture f;  // a runtime of two
  std::promise<void> peer;
  const auto peer_answers = peer.get_future().share();
  CommandTable table;
  // Each waiting handler blocks on the shared future for up to 20 seconds, so the test still ends
  // if the peer never answers.
  table.add("waits", CommandMode::Blocking, [peer_answers](App&, const Call&) -> Json {
    peer_answers.wait_for(std::chrono::seconds(20));
    return "done";
  });
  table.add("hands_off", CommandMode::Async, [peer_answers](App& app, const Call& c) {
    return answer_on_blocking_pool(app, c, [peer_answers]() -> CommandAnswer {
      peer_answers.wait_for(std::chrono::seconds(20));
      throw CommandError("the peer said no");
    });
  });
  table.add("ping", CommandMode::Async, [](App&, const Call&) -> Json { return "pong"; });

  // Six waiters, more than the runtime's two workers: odd indexes use the Blocking command and
  // even ones hand off to the blocking pool.
  std::vector<AnswerBox> waiting(6);
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    Call c = make_call(i % 2 ? "waits" : "hands_off");
    c.responder = waiting[i].responder();
    EXPECT_TRUE(invoke_handler(f.app, table, std::move(c)));
  }
  std::promise<std::string> pong;
  Call ping = make_call("ping");
  ping.responder = Responder([&pong](bool, const std::string& text) { pong.set_value(text); });
  EXPECT_TRUE(invoke_handler(f.app, table, std::move(ping)));
  auto answer = pong.get_future();
  // A bound of one second: if the waiting work held the runtime's workers, ping would queue behind
  // them until their 20-second waits ran out.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(1)), std::future_status::ready)
      << "the asynchronous command waited behind the peer's work";
  EXPECT_EQ(answer.get(), "\"pong\"");

  // Releasing the peer lets every waiter finish. Blocking ones answer "done" as JSON text with ok,
  // and handed-off ones answer their CommandError's text with ok false.
  peer.set_value();
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    const auto settled = waiting[i].wait();
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->ok, i % 2 == 1);
    EXPECT_EQ(settled->text, i % 2 ? "\"done\"" : "the peer said no");
  }
}

// With no thread to run it (a process limit), blocking work is refused with its text, never
// left unanswered.
TEST(Dispatcher, BlockingWorkThePoolCannotRunIsRefusedWithItsText) {
  // The child runs as a user of its own, so that its process limit counts only its own threads.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the child as a user of its own";
  test::AppFixture f;
  const auto end = test::run_in_child_with_thread_limit([&]() -> std::string {
    CommandTable table;
    table.add("waits", CommandMode::Blocking, [](App&, const Call&) -> Json { return "done"; });
    // With the limit set to one, no new worker can start. The Blocking dispatch must answer with
    // the refusal through its responder, and the direct answer_on_blocking_pool call must throw
    // the same text.
    test::set_thread_limit(1);
    AnswerBox box;
    Call c = make_call("waits");
    c.responder = box.responder();
    invoke_handler(f.app, table, std::move(c));
    const auto settled = box.wait();
    std::string out = settled ? settled->text : "unanswered";
    try {
      answer_on_blocking_pool(f.app, make_call("hands_off"), []() -> CommandAnswer { return nullptr; });
      out += ", handed off";
    } catch (const CommandError& e) {
      out += std::string(", ") + e.what();
    }
    return out;
  });
  // Both refusals carry the same text, joined by the comma the child adds.
  EXPECT_EQ(end.answer, "no worker thread could be started, no worker thread could be started");
}
