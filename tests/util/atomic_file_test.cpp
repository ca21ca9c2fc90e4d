/*
 * Tests write_file_atomically: a successful or failed write leaves only the target file in the
 * directory, a failed write keeps the old contents whole, and symlinks planted at the target or
 * its temporary names are not written through. Each test works in a temporary directory named
 * after the process id and removes it at the end.
 */
#include "util/atomic_file.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/file_text.h"

namespace fs = std::filesystem;
using orlenta::write_file_atomically;

namespace {
using orlenta::test::file_text;
}  // namespace

TEST(AtomicFile, ReplacesTheWholeFile) {
  fs::path dir = fs::temp_directory_path() / ("atomic-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  write_file_atomically(dir / "f.json", "first version, long");
  write_file_atomically(dir / "f.json", "second");
  EXPECT_EQ(file_text(dir / "f.json"), "second");
  // Exactly one entry shows that no temporary file was left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(AtomicFile, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  fs::path dir = fs::temp_directory_path() / ("atomic-fail-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  write_file_atomically(dir / "f.json", "old contents");
  // The injected writer writes half the bytes, sets ENOSPC and reports failure, which imitates a
  // disk that fills up in the middle of a write.
  auto half_then_full_disk = [](int fd, std::string_view bytes) {
    (void)!::write(fd, bytes.data(), bytes.size() / 2);
    errno = ENOSPC;
    return false;
  };
  EXPECT_THROW(write_file_atomically(dir / "f.json", "new contents!", half_then_full_disk),
               fs::filesystem_error);
  EXPECT_EQ(file_text(dir / "f.json"), "old contents");
  // One entry again: the half-written temporary file was removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(AtomicFile, PlantedLinksAreNeverWrittenThrough) {
  fs::path dir = fs::temp_directory_path() / ("atomic-links-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path target = dir / "victim";
  std::ofstream(target) << "victim's own";
  write_file_atomically(dir / "f.json", "old contents");

  // At a name chosen ahead: refused, whether the link leads somewhere or nowhere.
  fs::create_symlink(target, dir / "planted");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"planted", "dangling", "f.json"}) {
    errno = 0;
    // Any existing name must be refused with -1 and EEXIST, whether it is a regular file or a
    // symlink, dangling or not.
    EXPECT_EQ(orlenta::create_new_private_file(dir / name), -1) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  // Following the dangling link would have created nowhere; its absence shows the link was not
  // followed.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // At the names an older writer would have used: the write goes elsewhere.
  for (const std::string& suffix : {std::string(".tmp"), ".tmp-" + std::to_string(::getpid()), std::string(".tmp-0")})
    fs::create_symlink(target, dir / ("f.json" + suffix));
  // Under umask 022 a normal create would also leave the file readable by group and others, so an
  // exact owner read and write mode shows the writer sets the mode itself.
  const mode_t old_umask = ::umask(022);
  write_file_atomically(dir / "f.json", "new contents");
  ::umask(old_umask);
  EXPECT_EQ(file_text(dir / "f.json"), "new contents");
  EXPECT_EQ(file_text(target), "victim's own");
  EXPECT_FALSE(fs::is_symlink(dir / "f.json"));
  EXPECT_EQ(fs::status(dir / "f.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  fs::remove_all(dir);
}
