// The sweep of staging folders beside an install tree whose parent other local users can
// write: what it removes stays inside the folders it sweeps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/other_user.h"
#include "support/private_mounts.h"
#include "support/temp_home.h"
#include "log/diagnostic_log.h"
#include "updates/staging_folder.h"

namespace orlenta {
namespace {
namespace fs = std::filesystem;

// What another user's link would reach: the user's own files.
const std::vector<std::string> kUsersFiles = {".ssh/id_ed25519", "Documents/taxes.txt", ".bashrc"};

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::size_t entries_of(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

struct StagingSweep : ::testing::Test {
  StagingSweep() {
    fs::create_directories(root);
    // Other users may pass through the test's folder and write the one that holds the tree.
    fs::permissions(home.root(), fs::perms(0755));
    fs::permissions(opt, fs::perms(0777));
  }

  // A staging folder whose `d` holds folders and files named as the user's, behind
  // thousands of others that keep the sweep busy in it.
  void plant(bool owned_by_other_user) {
    fs::remove_all(staging);
    fs::create_directories(staging / "d");
    for (const auto& name : kUsersFiles) {
      fs::create_directories((staging / "d" / name).parent_path());
      write_text(staging / "d" / name, "planted");
      fs::create_directories((users / name).parent_path());
      write_text(users / name, "the user's");
    }
    for (int i = 0; i < kFillers; ++i) write_text(staging / "d" / ("f" + std::to_string(i)), "");
    write_text(staging / "planted.txt", "planted");
    if (owned_by_other_user) {
      test::give_to_other_user(staging);
    } else {
      // Ours, but with a folder another user can write: the walk itself must hold.
      fs::permissions(staging, fs::perms(0777));
    }
  }

  // Whether all of the user's files are still there.
  bool users_files_kept() const {
    for (const auto& name : kUsersFiles)
      if (test::file_text(users / name) != "the user's") return false;
    return true;
  }

  // Sweeps while another user swaps `d` for a link to the user's folder as soon as the
  // sweep has begun to empty it; answers whether the user kept every file.
  bool sweep_while_swapped() {
    const fs::path d = staging / "d";
    const fs::path away = staging / "d.away";
    const fs::path target = users;
    test::OtherUserAlongside swapper([&](const std::function<void()>& ready) {
      const std::size_t planted = entries_of(d);
      ready();
      while (entries_of(d) >= planted) {
      }
      if (::rename(d.c_str(), away.c_str()) == 0) (void)::symlink(target.c_str(), d.c_str());
      ::pause();
    });
    EXPECT_TRUE(swapper.started());
    sweep_staging_folders(root);
    swapper.stop();
    return users_files_kept();
  }

  static constexpr int kFillers = 4000;
  static constexpr int kTries = 8;
  test::TempHome home;
  const fs::path opt = home.root() / "opt";
  const fs::path root = opt / "orlenta";
  const fs::path staging = opt / ".orlenta.update-0123456789ab";
  const fs::path users = home.root() / "user";
};

TEST_F(StagingSweep, AFolderSwappedForALinkMidwayTakesNothingOutsideTheStagingFolder) {
  int lost = 0, swapped = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    plant(false);
    if (!sweep_while_swapped()) ++lost;
    if (fs::is_symlink(fs::symlink_status(staging / "d"))) ++swapped;
  }
  EXPECT_EQ(lost, 0) << "the user lost files in " << lost << " of " << kTries << " sweeps";
  EXPECT_GT(swapped, 0) << "the folder was never swapped while the sweep ran";
}

TEST_F(StagingSweep, AStagingFolderOfAnotherUserIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can plant a folder of another user";
  int lost = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    plant(true);
    if (!sweep_while_swapped()) ++lost;
    EXPECT_EQ(test::file_text(staging / "planted.txt"), "planted") << "swept though another user's";
  }
  EXPECT_EQ(lost, 0) << "the user lost files in " << lost << " of " << kTries << " sweeps";
}

TEST_F(StagingSweep, AMountInsideIsLeftWithWhatItShowsAndLoggedOnce) {
  plant(false);
  fs::create_directories(staging / "d/mounted");
  const test::ChildEnd end = test::run_with_bind_mount(users, staging / "d/mounted", [&] {
    sweep_staging_folders(root);
    return std::string(fs::exists(staging / "d/mounted/.bashrc") ? "the mount point stays" : "the mount point is gone");
  });
  if (test::could_not_mount(end)) GTEST_SKIP() << end.answer << " (binding a folder needs root)";
  EXPECT_EQ(end.answer, "the mount point stays");
  EXPECT_TRUE(users_files_kept()) << "the sweep went through a bind mount of the same file system";
  EXPECT_FALSE(fs::exists(staging / "planted.txt"));
  const std::string log = test::file_text(*log_file_path());
  const std::string line = "] updates: a leftover staging folder was not removed whole: "
                           "a folder with something mounted on it was left in place.\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find("updates: "), log.rfind("updates: ")) << "logged more than once:\n" << log;
}

}  // namespace
}  // namespace orlenta
