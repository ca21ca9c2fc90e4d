// Downloads that end while locked show nothing then, and one notice after unlocking.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "downloads/downloads_fixture.h"
#include "lock/locking.h"

using namespace orlenta;
using namespace orlenta::test;
namespace fs = std::filesystem;

namespace {

using Notice = std::pair<std::string, std::string>;

// One download end, replayed through the fixture's finish.
struct Ended {
  std::string name;  // the saved file's name; empty: the engine did not say
  bool success = true;
};

struct HeldNotices : DownloadsFixture {
  int next_url = 0;

  // Each end gets its own URL from the counter, so no two ends share one. A named end gets a path
  // in the fixture's Downloads folder, and an unnamed one passes no path at all.
  void end(const Ended& download) {
    const std::string url = "blob:https://web.whatsapp.com/" + std::to_string(++next_url);
    std::optional<fs::path> path;
    if (!download.name.empty()) path = folder / download.name;
    finish(url, path, download.success);
  }
};

// Up to three saved names are listed in the body. A fourth file, or a file of unknown name among
// several, turns the list into a count. Failures alone give a failed notice; beside saved files
// they become a trailing count of other files.
TEST(HeldDownloadNotice, WhatEndedWhileLockedIsToldInOneNoticeAfterUnlocking) {
  const Notice failed{"Download failed", "The file could not be downloaded. Please try again."};
  struct Case {
    const char* what;
    std::vector<Ended> ended;
    std::optional<Notice> after_unlock;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, std::nullopt},
      {"one file", {{"a.txt"}}, Notice{"Download complete", "a.txt — saved to your Downloads folder."}},
      {"one file of unknown name", {{""}}, Notice{"Download complete", "Saved to your Downloads folder."}},
      {"three files", {{"a.txt"}, {"b (1).txt"}, {"c.pdf"}},
       Notice{"Download complete", "a.txt, b (1).txt, c.pdf — saved to your Downloads folder."}},
      {"four files", {{"a.txt"}, {"b.txt"}, {"c.txt"}, {"d.txt"}},
       Notice{"Download complete", "4 files — saved to your Downloads folder."}},
      {"two files, one of unknown name", {{"a.txt"}, {""}},
       Notice{"Download complete", "2 files — saved to your Downloads folder."}},
      {"one failure", {{"", false}}, failed},
      {"two failures", {{"", false}, {"", false}},
       Notice{"Download failed", "2 files could not be downloaded. Please try again."}},
      {"a file and a failure", {{"", false}, {"a.txt"}},
       Notice{"Download complete", "a.txt — saved to your Downloads folder. 1 other file could not be downloaded."}},
      {"two files and three failures", {{"a.txt"}, {"", false}, {"b.txt"}, {"", false}, {"", false}},
       Notice{"Download complete",
              "a.txt, b.txt — saved to your Downloads folder. 3 other files could not be downloaded."}},
      // The notifier escapes markup: the body keeps the name as it is.
      {"a name with markup", {{"<b>x&amp;.txt"}},
       Notice{"Download complete", "<b>x&amp;.txt — saved to your Downloads folder."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeldNotices f;
    f.lock();
    for (const auto& download : c.ended) f.end(download);
    // While locked, ending downloads shows no notice at all.
    EXPECT_TRUE(f.fake.notifier.shown.empty());
    unlock_now(f.app);
    std::vector<Notice> expected;
    if (c.after_unlock) expected.push_back(*c.after_unlock);
    // Unlocking shows exactly one notice, or none when nothing ended.
    EXPECT_EQ(f.fake.notifier.shown, expected);
  }
}

// A page may save any number of files while locked: they are counted, and the notice is told
// once; the next lock with nothing saved tells nothing, and downloads after it as usual.
TEST(HeldDownloadNotice, ManyFilesAreCountedAndToldOncePerUnlock) {
  HeldNotices f;
  f.app.lock = std::make_unique<LockState>(true);
  lock_now(f.app);
  // 5000 saved files and one failure pile up behind the lock; the body counts them rather than
  // naming them.
  for (int i = 0; i < 5000; ++i) f.end({"file " + std::to_string(i) + ".txt"});
  f.end({"", false});
  EXPECT_TRUE(f.fake.notifier.shown.empty());
  unlock_now(f.app);
  const std::vector<Notice> told = {
      {"Download complete", "5000 files — saved to your Downloads folder. 1 other file could not be downloaded."}};
  EXPECT_EQ(f.fake.notifier.shown, told);

  // Locking and unlocking again with nothing new ended adds no notice, so the first unlock cleared
  // what was held.
  lock_now(f.app);
  unlock_now(f.app);
  EXPECT_EQ(f.fake.notifier.shown, told);

  // A download ended while unlocked still reaches the notifier as its own one-file notice, checked
  // after another lock cycle.
  f.end({"after.txt"});
  lock_now(f.app);
  unlock_now(f.app);
  EXPECT_EQ(f.fake.notifier.shown,
            (std::vector<Notice>{told[0], {"Download complete", "after.txt — saved to your Downloads folder."}}));
}

}  // namespace
