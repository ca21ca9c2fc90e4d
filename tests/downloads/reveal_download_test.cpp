#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>

#include "downloads/downloads_fixture.h"
#include "lock/lock_state.h"

using namespace orlenta;
using namespace orlenta::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kBlob = "blob:https://web.whatsapp.com/1f0c";

// A saved file (receipt 1) and a file manager that says nothing until `answer()`.
struct SilentFileManager {
  explicit SilentFileManager(DownloadsFixture& f) {
    saved = f.request(kBlob, "photo.jpg");
    f.finish_saved(kBlob, saved, "bytes");
    f.fake.workspace.during_reveal = [answered = answers.get_future().share()] { answered.wait_for(30s); };
  }
  void answer() { answers.set_value(); }

  std::promise<void> answers;
  fs::path saved;
};

TEST(RevealDownload, ShowsOnlyThisWindowsStillPresentFile) {
  struct Case {
    const char* what;
    std::function<void(DownloadsFixture&, const fs::path&)> change;
    const char* caller;
    std::int64_t id;
    const char* error;  // "" for a reveal
  };
  const std::vector<Case> cases = {
      {"the saved file", nullptr, "wa-default", 1, ""},
      {"while locked", [](auto& f, auto&) { f.app.lock = std::make_unique<LockState>(false); }, "wa-default", 1,
       "locked"},
      {"another window's receipt", nullptr, "wa-work", 1, "unavailable"},
      {"unknown id", nullptr, "wa-default", 99, "unavailable"},
      {"deleted", [](auto&, auto& p) { fs::remove(p); }, "wa-default", 1, "missing"},
      {"replaced by a new file of the same name",
       [](auto&, auto& p) {
         fs::rename(p, p.string() + ".old");  // keeps the inode busy so the new file gets another
         std::ofstream(p) << "new";
       },
       "wa-default", 1, "missing"},
      {"replaced by a link to it",
       [](auto&, auto& p) {
         fs::rename(p, p.string() + ".old");
         fs::create_symlink(p.string() + ".old", p);
       },
       "wa-default", 1, "missing"},
      {"database unusable", [](auto& f, auto&) { f.app.downloads->db.exec("DROP TABLE downloads"); }, "wa-default",
       1, "unavailable"},
  };
  for (const auto& c : cases) {
    DownloadsFixture f;
    f.add_window("wa-work");
    const fs::path saved = f.request(kBlob, "photo.jpg");
    f.finish_saved(kBlob, saved, "bytes");
    if (c.change) c.change(f, saved);

    EXPECT_EQ(f.reveal_error(c.caller, c.id), c.error) << c.what;
    const auto expected = *c.error ? std::vector<fs::path>{} : std::vector<fs::path>{saved};
    EXPECT_EQ(f.fake.workspace.revealed_files(expected.size(), 5s), expected) << c.what;
  }
}

// Neither the file manager nor the folder's handler could show it: the page hears so.
TEST(RevealDownload, NothingThatCouldShowTheFileIsTheError) {
  DownloadsFixture f;
  const fs::path saved = f.request(kBlob, "photo.jpg");
  f.finish_saved(kBlob, saved, "bytes");
  f.fake.workspace.reveal_ok = false;
  EXPECT_EQ(f.reveal_error("wa-default", 1), "not shown");
  EXPECT_EQ(f.fake.workspace.revealed_files(1, 5s), std::vector<fs::path>{saved});
}

// The file manager's D-Bus call may take seconds: the page's call (on the main thread)
// returns at once, and the page is answered once the file manager has answered.
TEST(RevealDownload, TheMainThreadDoesNotWaitForTheFileManager) {
  DownloadsFixture f;
  SilentFileManager file_manager(f);

  AnswerBox box;
  Call call = f.call_from("wa-default", "reveal_download", {{"id", 1}});
  call.responder = box.responder();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(invoke_handler(f.app, f.app.commands, std::move(call)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the main thread waited for the file manager";
  file_manager.answer();
  const auto answer = box.wait();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->text, "null");
  EXPECT_EQ(f.fake.workspace.revealed_files(1, 5s), std::vector<fs::path>{file_manager.saved});
}

// A page that asks again and again while the file manager says nothing: the calls wait their
// turn on one pool thread, those beyond a short queue hear "unavailable" at once, other
// blocking work still starts at once, and the waiting ones are answered once it speaks.
TEST(RevealDownload, ABurstWaitsOnOneThreadWhileTheFileManagerIsSilent) {
  DownloadsFixture f;
  SilentFileManager file_manager(f);

  std::vector<AnswerBox> boxes(1000);
  for (auto& box : boxes) {
    Call call = f.call_from("wa-default", "reveal_download", {{"id", 1}});
    call.responder = box.responder();
    ASSERT_TRUE(invoke_handler(f.app, f.app.commands, std::move(call)));
  }
  std::size_t unavailable = 0;
  for (auto& box : boxes) {
    if (auto a = box.wait(0ms)) unavailable += !a->ok && a->text == "unavailable";
  }
  std::promise<void> other_work_ran;
  ASSERT_TRUE(f.blocking.submit([&] { other_work_ran.set_value(); }));
  EXPECT_EQ(other_work_ran.get_future().wait_for(1s), std::future_status::ready)
      << "other blocking work waited behind the file manager";
  // Idle pool threads live on for seconds, so this counts every thread the burst made.
  const std::size_t pool_threads = f.blocking.threads();
  std::cout << "pool threads after the burst: " << pool_threads << "\n";
  EXPECT_LE(pool_threads, 2u);
  // One call with the file manager, the queue full behind it (the first may still have been
  // in the queue when the second came).
  EXPECT_GE(unavailable, 1000 - 1 - kRevealBacklog);
  EXPECT_LE(unavailable, 1000 - kRevealBacklog);

  file_manager.answer();
  std::size_t shown = 0;
  for (auto& box : boxes) {
    auto a = box.wait(10s);
    ASSERT_TRUE(a) << "a reveal was never answered";
    shown += a->ok && a->text == "null";
  }
  EXPECT_EQ(shown, 1000 - unavailable);
  EXPECT_EQ(f.fake.workspace.revealed_files(shown, 5s).size(), shown);
}

TEST(RevealDownload, ChecksTheIdBeforeTheLock) {
  DownloadsFixture f;
  f.app.lock = std::make_unique<LockState>(false);
  const auto answer = run_command(f.app, f.call_from("wa-default", "reveal_download", {{"id", "1"}}));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text.rfind("invalid args `id` for command `reveal_download`", 0), 0u) << answer.text;
}

}  // namespace
