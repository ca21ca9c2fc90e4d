/*
 * Checks where setup_app and open_downloads keep download receipts. Normally the receipts live in
 * a file in the data directory that only its owner can read and write, and they survive reopening.
 * When that file is a folder, a planted link or not a database, a session-only store is used
 * instead and a log line says so.
 */
#include "downloads/open_downloads.h"

#include <gtest/gtest.h>

#include "app/setup_app.h"
#include "downloads/downloads_state.h"
#include "downloads/receipts.h"
#include "log/diagnostic_log.h"
#include "support/file_text.h"
#include "windows/windows_fixture.h"

using namespace orlenta;
using namespace orlenta::test;
namespace fs = std::filesystem;

namespace {

// Drops each log line's text up to and including the first ] and space, so the tests compare
// messages without their prefix.
std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  std::istringstream in(file_text(*log_file_path()));
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("] ") + 2));
  return lines;
}

TEST(OpenDownloads, KeepsReceiptsInAnOwnerOnlyFileAcrossRuns) {
  WindowsFixture f;
  setup_app(f.app, {"orlenta-archive"});
  const fs::path file = f.home.data_dir() / kReceiptsDatabaseFile;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  insert_receipt(f.app.downloads->db, "wa-default", "/tmp/a", {1, 2});

  // Dropping the store and reopening it must find receipt 1 again, and a healthy open logs nothing
  // starting with downloads:.
  f.app.downloads.reset();
  open_downloads(f.app);
  EXPECT_TRUE(find_receipt(f.app.downloads->db, 1, "wa-default"));
  for (const auto& line : log_lines()) EXPECT_EQ(line.find("downloads:"), std::string::npos) << line;
}

TEST(OpenDownloads, FallsBackToASessionStoreWhenTheFileCannotBeUsed) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
  };
  const std::vector<Case> cases = {
      {"a folder in its place", [](const fs::path& file) { fs::create_directories(file); }},
      {"a planted link", [](const fs::path& file) { fs::create_symlink("/tmp/elsewhere.sqlite3", file); }},
      {"not a database", [](const fs::path& file) { write_text(file, std::string(4096, 'x')); }},
  };
  for (const auto& c : cases) {
    WindowsFixture f;
    const fs::path file = f.home.data_dir() / kReceiptsDatabaseFile;
    fs::create_directories(file.parent_path());
    c.spoil(file);
    setup_app(f.app, {"orlenta-archive"});
    const auto lines = log_lines();
    // The session start line comes first, and the fallback line right after it.
    ASSERT_GE(lines.size(), 2u) << c.what;
    EXPECT_EQ(lines[0], "=== session start ===") << c.what;
    EXPECT_EQ(lines[1], "downloads: using a session-only receipt store") << c.what;
    ASSERT_TRUE(f.app.downloads) << c.what;
    EXPECT_EQ(insert_receipt(f.app.downloads->db, "wa-default", "/tmp/a", {1, 2}), 1) << c.what;
  }
  // The planted link's target is never created, so nothing was written through the link.
  EXPECT_FALSE(fs::exists("/tmp/elsewhere.sqlite3"));
}

}  // namespace
