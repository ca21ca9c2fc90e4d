// The drag events of an account window: hover feedback, and what a drop asks of the page.
#include "drops/drop_handler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "commands/dispatcher.h"
#include "log/log_file_reader.h"
#include "support/app_fixture.h"

namespace orlenta::drops {
namespace {

using platform::DropEvent;
using platform::DropEventKind;

class Handler : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowSpec spec;
    spec.label = "wa-default";
    f_.fake.windows.create(spec);
    window().width = 1100;
    on_drop_ = register_drop_handler(f_.app, "wa-default");
  }
  test::FakeWindows::Window& window() { return f_.fake.windows.get("wa-default"); }
  std::vector<std::string>& evaluated() { return window().evaluated; }
  void event(DropEventKind kind, double x, double y, std::vector<std::filesystem::path> paths = {"/tmp/a.txt"}) {
    on_drop_(DropEvent{kind, kind == DropEventKind::Leave ? std::vector<std::filesystem::path>{} : paths, x, y});
  }

  test::AppFixture f_;
  std::function<void(const DropEvent&)> on_drop_;
};

TEST_F(Handler, HoverFeedbackFollowsThePointer) {
  event(DropEventKind::Hover, 300, 200);
  event(DropEventKind::Hover, 300, 200);  // the same place again: no new call
  event(DropEventKind::Hover, 412.5, 200);
  window().width = 500;                   // not read again while the drag moves
  event(DropEventKind::Hover, 10, 20);
  event(DropEventKind::Leave, 0, 0);
  event(DropEventKind::Leave, 0, 0);      // nothing left to remove
  EXPECT_EQ(evaluated(), (std::vector<std::string>{
                             "window.__orlentaFileHover?.(300,200,1100)",
                             "window.__orlentaFileHover?.(412.5,200,1100)",
                             "window.__orlentaFileHover?.(10,20,1100)",
                             "window.__orlentaFileHover?.()",
                         }));
}

TEST_F(Handler, NoFeedbackWithoutAWidthOrWithoutFiles) {
  window().width = 0;
  event(DropEventKind::Hover, 300, 200);
  event(DropEventKind::Hover, 310, 200);
  event(DropEventKind::Leave, 0, 0);
  window().width = 800;
  event(DropEventKind::Hover, 300, 200, {});  // a drag that carries no files
  event(DropEventKind::Hover, 310, 200, {});
  EXPECT_TRUE(evaluated().empty());
}

TEST_F(Handler, ADropAsksThePageForItsTarget) {
  const std::uint64_t before = next_drop_id();
  const auto a = f_.home.root() / "a.txt", b = f_.home.root() / "b.txt";
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";
  event(DropEventKind::Hover, 300, 200);
  event(DropEventKind::Drop, 301.4, 199.6, {a, b});
  ASSERT_EQ(evaluated().size(), 3u);
  EXPECT_EQ(evaluated()[1], "window.__orlentaFileHover?.()");
  EXPECT_EQ(evaluated()[2],
            "location.origin==='https://web.whatsapp.com' && window.__orlentaFileTarget?.(301.4,199.6,1100)");
  const std::string line = "dragdrop: drop #" + std::to_string(before + 1) + ": 2 path(s) at (301,200)";
  const auto log = test::log_messages();
  EXPECT_NE(std::find(log.begin(), log.end(), line), log.end());

  // Not over a chat: the worker lets the drop go without a word. A later drop of a folder
  // on a chat, served after it, shows when the worker is done with it.
  ASSERT_EQ(f_.fake.windows.pending_results.size(), 1u);
  f_.fake.windows.pending_results[0].second({true, "null"});
  event(DropEventKind::Drop, 10, 10, {f_.home.root()});
  ASSERT_EQ(f_.fake.windows.pending_results.size(), 2u);
  f_.fake.windows.pending_results[1].second({true, R"(["Alice",true])"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (f_.fake.notifier.shown.empty() && std::chrono::steady_clock::now() < deadline) {
    if (auto task = f_.fake.main_thread.next()) task();
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  using Notices = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(f_.fake.notifier.shown,
            (Notices{{"Some files were not attached", "Not attached: 1 folder(s) or special file."}}));
  for (const auto& script : evaluated()) EXPECT_EQ(script.find("__orlentaDropFeed"), std::string::npos) << script;
}

// Drops wait for their page on threads of their own: a command still answers at once.
TEST_F(Handler, CommandsAnswerWhileDropsWaitForThePage) {
  const auto path = f_.home.root() / "a.txt";
  std::ofstream(path) << "hello";
  f_.fake.windows.script_results = [](const std::string&, const std::string& script) -> platform::ScriptResult {
    if (script.find("__orlentaFileTarget") != std::string::npos) return {true, R"({"chat":"Alice","row":false})"};
    if (script.find("op:\"commit\"") != std::string::npos) return {true, "\"QUEUED:1\""};
    return {true, "\"OK\""};
  };
  // More drops in progress than the pool has threads; their messages wait for the main
  // thread, which does not run until the command has answered.
  std::vector<std::function<void(const DropEvent&)>> handlers;
  for (const std::string label : {"wa-second", "wa-third"}) {
    platform::WindowSpec spec;
    spec.label = label;
    f_.fake.windows.create(spec);
    f_.fake.windows.get(label).width = 800;
    handlers.push_back(register_drop_handler(f_.app, label));
  }
  event(DropEventKind::Drop, 10, 10, {path});
  for (auto& on_drop : handlers) on_drop(DropEvent{DropEventKind::Drop, {path}, 10, 10});

  f_.app.commands.add("ping", CommandMode::Async, [](App&, const Call&) { return Json("pong"); });
  auto answered = std::make_shared<std::promise<std::string>>();
  Call call = f_.call_from("wa-default", "ping");
  call.responder = Responder([answered](bool, const std::string& text) { answered->set_value(text); });
  ASSERT_TRUE(invoke_handler(f_.app, f_.app.commands, std::move(call)));
  auto answer = answered->get_future();
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "the command waited for the drops";

  // The drops go on once the main thread runs again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto commits = [&] {
    std::size_t n = 0;
    for (const auto& line : test::log_messages()) n += line.find("awaiting ack") != std::string::npos;
    return n;
  };
  while (commits() < 3 && std::chrono::steady_clock::now() < deadline) {
    if (auto task = f_.fake.main_thread.next()) task();
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(commits(), 3u);
}

// The whole way: the page names a chat, the worker feeds it one message at a time on the
// main thread, and nothing runs ahead of what the page has taken.
TEST_F(Handler, ADropOnAChatIsFedToThePage) {
  const auto path = f_.home.root() / "a.txt";
  std::ofstream(path) << "hello";
  std::vector<std::string> fed;
  f_.fake.windows.script_results = [&](const std::string&, const std::string& script) -> platform::ScriptResult {
    if (script.find("__orlentaFileTarget") != std::string::npos) return {true, R"({"chat":"Alice","row":false})"};
    fed.push_back(script);
    if (script.find("op:\"commit\"") != std::string::npos) return {true, "\"QUEUED:1\""};
    return {true, "\"OK\""};
  };
  event(DropEventKind::Drop, 10, 10, {path});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (fed.size() < 4 && std::chrono::steady_clock::now() < deadline) {
    if (auto task = f_.fake.main_thread.next()) {
      {
        std::lock_guard lock(f_.fake.main_thread.mutex);
        EXPECT_TRUE(f_.fake.main_thread.tasks.empty()) << "a message was posted before the last one had run";
      }
      task();
    }
  }
  ASSERT_EQ(fed.size(), 4u);
  EXPECT_NE(fed[0].find(R"(op:"begin",drop:)"), std::string::npos);
  EXPECT_NE(fed[1].find(R"(parts:["aGVsbG8="])"), std::string::npos);
  EXPECT_NE(fed[3].find(R"(target:{"chat":"Alice","row":false})"), std::string::npos);
}

TEST_F(Handler, ADropWithoutFilesIsExplained) {
  event(DropEventKind::Drop, 5, 5, {});
  EXPECT_TRUE(evaluated().empty());
  EXPECT_EQ(f_.fake.notifier.shown,
            (std::vector<std::pair<std::string, std::string>>{
                {"Nothing was attached",
                 "That item can't be dropped directly. Drag the file from your file manager, or use the attach (+) "
                 "button."}}));
}

}  // namespace
}  // namespace orlenta::drops
