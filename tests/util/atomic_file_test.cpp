#include "util/atomic_file.h"

#include <cerrno>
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
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(AtomicFile, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  fs::path dir = fs::temp_directory_path() / ("atomic-fail-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  write_file_atomically(dir / "f.json", "old contents");
  auto half_then_full_disk = [](int fd, std::string_view bytes) {
    (void)!::write(fd, bytes.data(), bytes.size() / 2);
    errno = ENOSPC;
    return false;
  };
  EXPECT_THROW(write_file_atomically(dir / "f.json", "new contents!", 0666, half_then_full_disk),
               fs::filesystem_error);
  EXPECT_EQ(file_text(dir / "f.json"), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}
