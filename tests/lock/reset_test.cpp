/*
 * Tests the reset command and wipe_app_data, which delete the app's data folder. reset_app_lock
 * runs only from the lock window: it wipes the folder, closes the account windows, has the window
 * layer forget saved state and restarts the application once, even when there is no folder to
 * delete. The wipe removes symbolic links without following them and leaves a mounted folder in
 * place, writing a log line that the folder was not removed whole.
 */
#include "lock/reset.h"

#include <fstream>
#include <gtest/gtest.h>

#include "lock_commands_fixture.h"
#include "log/diagnostic_log.h"
#include "support/file_text.h"
#include "support/private_mounts.h"
#include "util/remove_path.h"

using namespace orlenta;
namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders, then writes text to the file, replacing what it held.
void touch(const fs::path& path, const std::string& text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

}  // namespace

TEST(Reset, WipesTheDataFolderClosesAccountWindowsAndRestarts) {
  test::LockFixture f;
  f.configure("pass1");
  f.register_lock(false);
  // Files at several depths, including storage under webdata, so the removal has to be recursive.
  const fs::path data = f.home.data_dir();
  touch(data / "accounts.json");
  touch(data / "settings.json");
  touch(data / "webdata/default/cookies.sqlite");
  touch(data / "webdata/5f0c/localstorage/x");
  touch(data / "message-archive.sqlite3");
  f.add_window("wa-default");
  f.add_window("wa-acct-1");
  f.add_window("archive");

  EXPECT_EQ(f.run("lock", "reset_app_lock"), nullptr);
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(f.fake.windows.exists("wa-default"));
  EXPECT_FALSE(f.fake.windows.exists("wa-acct-1"));
  EXPECT_EQ(f.fake.application.restarts, 1);
  // The restart would otherwise save the windows' state into the new, empty data folder.
  EXPECT_TRUE(f.fake.windows.saved_state_forgotten);
  // The log lives outside the data folder and stays.
  EXPECT_TRUE(fs::exists(f.home.root() / ".local/share"));
}

TEST(Reset, FromAnotherWindowIsForbiddenAndDeletesNothing) {
  test::LockFixture f;
  f.configure("pass1");
  touch(f.home.data_dir() / "accounts.json");
  // From the settings window the command is refused with "forbidden" before anything happens: the
  // data, the lock file, saved state and the restart count stay as they were.
  EXPECT_EQ(f.error("settings", "reset_app_lock"), "forbidden");
  EXPECT_TRUE(fs::exists(f.home.data_dir() / "accounts.json"));
  EXPECT_TRUE(fs::exists(f.home.data_dir() / "app-lock.json"));
  EXPECT_FALSE(f.fake.windows.saved_state_forgotten);
  EXPECT_EQ(f.fake.application.restarts, 0);
}

TEST(Reset, AMissingDataFolderStillRestarts) {
  test::LockFixture f;
  ASSERT_FALSE(fs::exists(f.home.data_dir()));
  // Removing a path that does not exist must not throw.
  remove_path_no_follow(f.home.data_dir() / "missing");
  EXPECT_EQ(f.run("lock", "reset_app_lock"), nullptr);
  EXPECT_EQ(f.fake.application.restarts, 1);
}

TEST(Reset, NeverDeletesThroughASymbolicLink) {
  test::LockFixture f;
  const fs::path outside = f.home.root() / "elsewhere";
  touch(outside / "keep.txt");
  touch(outside / "sub/keep2.txt");
  const fs::path data = f.home.data_dir();

  // A link inside the data folder: the link goes, its target stays.
  touch(data / "accounts.json");
  // One link to a folder and one to a file inside the data folder; the wipe must remove the links
  // and not walk into their targets.
  fs::create_directory_symlink(outside, data / "linked-folder");
  fs::create_symlink(outside / "keep.txt", data / "linked-file");
  wipe_app_data(f.app);
  // symlink_status so that a dangling link left at data would still count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside / "sub/keep2.txt"));

  // The data folder itself a link: only the link is removed.
  fs::create_directories(data.parent_path());
  // Now data itself is a link to outside, and everything behind it must survive.
  fs::create_directory_symlink(outside, data);
  touch(outside / "accounts.json");
  touch(outside / "app-lock.json");
  wipe_app_data(f.app);
  EXPECT_FALSE(fs::exists(fs::symlink_status(data)));
  EXPECT_TRUE(fs::exists(outside / "accounts.json"));
  EXPECT_TRUE(fs::exists(outside / "app-lock.json"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside / "sub/keep2.txt"));
}

TEST(Reset, LeavesAMountInsideTheDataFolderWithWhatItShows) {
  test::LockFixture f;
  const fs::path outside = f.home.root() / "elsewhere";
  touch(outside / "keep.txt");
  const fs::path data = f.home.data_dir();
  touch(data / "accounts.json");
  fs::create_directories(data / "webdata/5f0c/mounted");
  // Runs the wipe while outside is bind-mounted on the nested folder and returns a sentence saying
  // whether the mounted file is still visible there.
  const test::ChildEnd end = test::run_with_bind_mount(outside, data / "webdata/5f0c/mounted", [&] {
    wipe_app_data(f.app);
    return std::string(fs::exists(data / "webdata/5f0c/mounted/keep.txt") ? "the mount point stays"
                                                                          : "the mount point is gone");
  });
  // Without the right to mount, the test is skipped rather than failed.
  if (test::could_not_mount(end)) GTEST_SKIP() << end.answer << " (binding a folder needs root)";
  EXPECT_EQ(end.answer, "the mount point stays");
  EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "the reset went through a bind mount of the same file system";
  EXPECT_FALSE(fs::exists(data / "accounts.json"));
  // The log must hold the stamped line about the mount, while ordinary files beside it are gone.
  const std::string log = test::file_text(*log_file_path());
  EXPECT_NE(log.find("] reset: the data folder was not removed whole: a folder with something mounted on it was "
                     "left in place.\n"),
            std::string::npos)
      << log;
}
