// Tree removal: it takes the whole tree, however deep, and nothing beside it: not through a
// link, not through a mount, not through a folder moved out while it is emptied.
#include "util/remove_path.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_run.h"
#include "support/file_text.h"
#include "support/other_user.h"
#include "support/private_mounts.h"
#include "support/temp_home.h"

// Once an open of the entry `name` for listing is refused, `then` runs before the caller
// goes on: the walk opens such a folder again by a handle that cannot list it, and nothing
// the file system reports marks the moment between the two.
namespace {
struct AfterRefusedOpen {
  const char* name = nullptr;
  std::function<void()> then;
};
AfterRefusedOpen after_refused_open;
}  // namespace

// Stands in for the C library's openat in this test program, which passes every call on.
extern "C" int openat(int folder_fd, const char* name, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  using Openat = int (*)(int, const char*, int, ...);
  static const auto system_openat = reinterpret_cast<Openat>(::dlsym(RTLD_NEXT, "openat"));
  const int fd = system_openat(folder_fd, name, flags, mode);
  if (fd < 0 && errno == EACCES && !(flags & O_PATH) && after_refused_open.then &&
      std::strcmp(name, after_refused_open.name) == 0) {
    const int error = errno;
    std::exchange(after_refused_open.then, nullptr)();
    errno = error;
  }
  return fd;
}

namespace orlenta {
namespace {
namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Entries in `folder` and below it, links not followed.
std::size_t entries_below(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

struct RemovePath : ::testing::Test {
  // The user's own files, which the tree's links and mounts reach.
  void plant_users_files() {
    for (const auto& name : kUsersFiles) write_text(users / name, "the user's");
  }
  std::size_t users_files_kept() const {
    std::size_t kept = 0;
    for (const auto& name : kUsersFiles) kept += test::file_text(users / name) == "the user's";
    return kept;
  }

  const std::vector<std::string> kUsersFiles = {"keys/id_ed25519", "taxes.txt", "photos/a.jpg"};
  test::TempHome home;
  const fs::path tree = home.root() / "tree";
  const fs::path users = home.root() / "user";
};

TEST_F(RemovePath, LinksGoAsLinksWhereverTheySit) {
  struct Case {
    const char* link;  // where in the tree the link sits ("" is the tree itself)
    fs::path target;
  };
  const std::vector<Case> cases = {
      {"to-folder", users},
      {"a/b/c/to-folder", users},
      {"a/to-subfolder", users / "keys"},
      {"a/to-file", users / "taxes.txt"},
      {"a/dangling", home.root() / "nothing"},
      {"", users},
  };
  for (const auto& c : cases) {
    plant_users_files();
    fs::create_directories(tree / "a/b/c");
    write_text(tree / "a/b/c/own.txt", "tree's");
    const fs::path link = *c.link ? tree / c.link : tree;
    if (link == tree) fs::remove_all(tree);
    fs::create_symlink(c.target, link);
    const RemovalLeft left = remove_path_no_follow(tree);
    // Stops at the first that fails: a link followed can make the tree a loop.
    ASSERT_EQ(users_files_kept(), kUsersFiles.size()) << "through the link at \"" << c.link << "\"";
    ASSERT_FALSE(fs::exists(fs::symlink_status(tree))) << c.link;
    EXPECT_FALSE(left.any()) << c.link;
  }
}

TEST_F(RemovePath, AFolderItsOwnerMayNotListSwappedForALinkIsNotFollowed) {
  // The walk is refused the locked folder's listing; before it opens the folder again by
  // another kind of handle, the folder is swapped for a link to the user's files.
  plant_users_files();
  write_text(tree / "own.txt", "tree's");
  fs::create_directories(tree / "locked");
  fs::create_directories(home.root() / "aside");
  fs::create_symlink(users, home.root() / "aside/locked");
  test::give_to_other_user(home.root());
  fs::permissions(tree / "locked", fs::perms(0300));  // its owner may not list it
  after_refused_open = {"locked", [&] {
                          if (::renameat2(AT_FDCWD, (tree / "locked").c_str(), AT_FDCWD,
                                          (home.root() / "aside/locked").c_str(), RENAME_EXCHANGE) != 0)
                            std::perror("swapping the folder for the link");
                        }};
  const test::ChildEnd end = test::run_as_other_user([&] {
    remove_path_no_follow(tree);
    return std::string(after_refused_open.then ? "the walk's open was not refused" : "swapped");
  });
  after_refused_open = {};
  ASSERT_EQ(end.answer, "swapped");
  EXPECT_EQ(users_files_kept(), kUsersFiles.size()) << "the walk followed the link";
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
}

TEST_F(RemovePath, ATreeOfAnyDepthGoesWholeWithinABoundOfDescriptors) {
  constexpr int kDepth = 500;  // past any bound of depth or descriptors
  fs::path deepest = tree;
  for (int i = 0; i < kDepth; ++i) deepest /= "d";
  fs::create_directories(deepest);
  for (fs::path at = deepest; at != tree.parent_path(); at = at.parent_path()) write_text(at / "f", "");
  ASSERT_EQ(entries_below(tree), 2u * kDepth + 1);

  // A process limit that holds only a few more descriptors than the walk's bound.
  const test::ChildEnd end = test::run_in_child([&] {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = kMaxRemovalDescriptors + 16;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
    const RemovalLeft left = remove_path_no_follow(tree);
    return std::string(left.any() ? "reported something left" : "");
  });
  EXPECT_EQ(end.answer, "");
  EXPECT_FALSE(fs::exists(tree)) << entries_below(tree) << " entries of " << 2 * kDepth + 1 << " left";
}

TEST_F(RemovePath, AMountInsideIsNeitherEnteredNorRemoved) {
  plant_users_files();
  write_text(tree / "own.txt", "tree's");
  fs::create_directories(tree / "a/mounted");
  const test::ChildEnd end = test::run_with_bind_mount(users, tree / "a/mounted", [&] {
    const RemovalLeft left = remove_path_no_follow(tree);
    return std::to_string(left.mount_points) + " left; the mount point " +
           (fs::exists(tree / "a/mounted/taxes.txt") ? "stays" : "is gone");
  });
  if (test::could_not_mount(end)) GTEST_SKIP() << end.answer << " (binding a folder needs root)";
  EXPECT_EQ(end.answer, "1 left; the mount point stays");
  EXPECT_EQ(users_files_kept(), kUsersFiles.size());
  EXPECT_FALSE(fs::exists(tree / "own.txt"));
}

// Holds the walk when it opens `folder` and runs `meanwhile` before it goes on; waits for
// that open up to 10 seconds.
class HoldOnOpen {
 public:
  HoldOnOpen(const fs::path& folder, std::function<void()> meanwhile) {
    fan_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fan_ < 0 || ::fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, folder.c_str()) != 0)
      return;
    watcher_ = std::thread([this, meanwhile = std::move(meanwhile)] {
      pollfd ready{fan_, POLLIN, 0};
      if (::poll(&ready, 1, 10'000) != 1) return;
      fanotify_event_metadata event{};
      if (::read(fan_, &event, sizeof event) < static_cast<ssize_t>(sizeof event)) return;
      meanwhile();
      const fanotify_response allow{event.fd, FAN_ALLOW};
      (void)!::write(fan_, &allow, sizeof allow);
      ::close(event.fd);
      held_ = true;
    });
  }
  ~HoldOnOpen() {
    if (watcher_.joinable()) watcher_.join();
    if (fan_ >= 0) ::close(fan_);
  }
  bool armed() const { return watcher_.joinable(); }
  bool held() {
    if (watcher_.joinable()) watcher_.join();
    return held_;
  }

 private:
  int fan_ = -1;
  std::thread watcher_;
  bool held_ = false;
};

TEST_F(RemovePath, AFolderMovedOutWhileTheWalkIsDeepInItTakesNothingWhereItWent) {
  // tree/top holds fifty folders; the first the walk lists goes on as a chain deeper than
  // the walk holds open, so that top is closed by the time the walk reaches its end.
  for (int i = 0; i < 50; ++i) fs::create_directories(tree / "top" / ("e" + std::to_string(i)));
  const std::string first = fs::directory_iterator(tree / "top")->path().filename();
  fs::path deepest = tree / "top" / first;
  for (std::size_t i = 0; i < 2 * kMaxRemovalDescriptors; ++i) deepest /= "d";
  fs::create_directories(deepest);
  // Where the chain is moved to holds the user's files under the names of its siblings.
  for (const auto& entry : fs::directory_iterator(tree / "top"))
    if (entry.path().filename() != first) write_text(users / entry.path().filename() / "kept", "the user's");

  HoldOnOpen hold(deepest, [&] { fs::rename(tree / "top" / first, users / "moved"); });
  if (!hold.armed()) GTEST_SKIP() << "cannot watch opens with fanotify (needs root)";
  const RemovalLeft left = remove_path_no_follow(tree);
  ASSERT_TRUE(hold.held());

  std::size_t kept = 0;
  for (const auto& entry : fs::directory_iterator(users))
    kept += test::file_text(entry.path() / "kept") == "the user's";
  EXPECT_EQ(kept, 49u) << "the walk took files from where the folder was moved to";
  EXPECT_TRUE(left.moved_away);
  EXPECT_FALSE(fs::exists(users / "moved/d")) << "the moved folder's own contents go";
}

}  // namespace
}  // namespace orlenta
