/*
 * Checks that read_whole_file returns every byte of a file, an embedded zero byte included, and
 * returns nullopt for a missing path (with errno left at ENOENT) and for a folder.
 */
#include "util/read_file.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

#include "util/atomic_file.h"

namespace fs = std::filesystem;
using orlenta::read_whole_file;

TEST(ReadFile, ReadsEveryByteAndAnswersNoneForWhatIsNotAFile) {
  const fs::path dir = fs::temp_directory_path() / ("read-file-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The zero byte sits third, so a read that stops at a terminator would return just two bytes.
  const std::string bytes = std::string("a\0b", 3) + std::string(40000, 'x');
  orlenta::write_file_atomically(dir / "f", bytes);
  EXPECT_EQ(read_whole_file(dir / "f"), bytes);

  EXPECT_EQ(read_whole_file(dir / "missing"), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(read_whole_file(dir), std::nullopt);  // a folder
  fs::remove_all(dir);
}
