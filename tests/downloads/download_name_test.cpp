/*
 * Checks the two naming steps for downloads. proposed_destination turns a page's suggested name
 * into a path inside the Downloads folder: it replaces control and formatting characters with
 * underscores, swaps bytes that are not UTF-8 for a replacement character and shortens the name to
 * a byte limit. free_destination then adds a number before the last extension until the name is
 * neither on disk nor reported taken by the caller's predicate. The last test chains both steps
 * and saves each result, so each later call must number past the files written before it.
 */
#include "downloads/download_name.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "support/temp_home.h"

using namespace orlenta;
using namespace orlenta::test;
namespace fs = std::filesystem;

namespace {

// A .tar.gz gets its number before .gz only. A name with no dot after its first character, such as
// .profile, gets the number at the end.
TEST(DownloadName, NumbersPastWhatIsOnDiskOrTaken) {
  struct Case {
    const char* what;
    const char* name;
    std::vector<const char*> on_disk;
    std::vector<const char*> taken;
    bool dangling_link;  // on_disk entries are links to nowhere
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"free", "photo.jpg", {}, {}, false, "photo.jpg"},
      {"existing file", "report.pdf", {"report.pdf"}, {}, false, "report (1).pdf"},
      {"existing and numbered", "report.pdf", {"report.pdf", "report (1).pdf"}, {}, false, "report (2).pdf"},
      {"taken by a running download", "photo.jpg", {}, {"photo.jpg"}, false, "photo (1).jpg"},
      {"on disk then taken", "photo.jpg", {"photo.jpg"}, {"photo (1).jpg"}, false, "photo (2).jpg"},
      {"several dots", "archive.tar.gz", {"archive.tar.gz"}, {}, false, "archive.tar (1).gz"},
      {"no dot", "README", {"README"}, {}, false, "README (1)"},
      {"leading dot only", ".profile", {".profile"}, {}, false, ".profile (1)"},
      {"dangling link", "photo.jpg", {"photo.jpg"}, {}, true, "photo (1).jpg"},
  };
  for (const auto& c : cases) {
    TempHome home;
    const fs::path dir = home.root();
    for (const char* name : c.on_disk) {
      // A link whose target does not exist still makes the name count as present, so the expected
      // result moves on to (1).
      if (c.dangling_link) fs::create_symlink(dir / "nowhere", dir / name);
      else std::ofstream(dir / name) << "old";
    }
    // Taken paths stand for downloads still being written: the predicate reports them as busy
    // although nothing of theirs is on disk.
    std::set<fs::path> taken;
    for (const char* name : c.taken) taken.insert(dir / name);
    const fs::path chosen =
        free_destination(dir / c.name, [&](const fs::path& p) { return taken.count(p) > 0; });
    EXPECT_EQ(chosen, dir / c.expected) << c.what;
  }
}

// Only the last component of the suggestion is kept, so ../ parts and absolute paths cannot leave
// the folder. A suggestion with no usable last component becomes download.
TEST(DownloadName, KeepsOnlyTheSuggestedNameInsideTheFolder) {
  const fs::path dir = "/home/u/Downloads";
  EXPECT_EQ(proposed_destination("photo.jpg", dir), dir / "photo.jpg");
  EXPECT_EQ(proposed_destination("../../.bashrc", dir), dir / ".bashrc");
  EXPECT_EQ(proposed_destination("/etc/passwd", dir), dir / "passwd");
  // a/ has an empty last component, like the empty string, so it falls back to download too.
  for (const char* nameless : {"", ".", "..", "a/"})
    EXPECT_EQ(proposed_destination(nameless, dir), dir / "download") << nameless;
  // With an empty folder the result is the bare name.
  EXPECT_EQ(proposed_destination("photo.jpg", ""), fs::path("photo.jpg"));
}

TEST(DownloadName, CleansAndShortensWhatThePageSuggests) {
  const std::string e_acute = "\xC3\xA9";  // two bytes
  auto times = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  struct Case {
    const char* what;
    std::string suggested;
    std::string expected;
  };
  // The cut keeps names at 244 bytes. 240 a plus .pdf is 244 bytes and stays, while 241 a plus
  // .pdf is 245 and loses one a. 148 two-byte characters plus .txt make 300 bytes, of which 120
  // characters remain: 240 plus 4. In the 400-byte .tar.gz case, x plus 118 characters plus
  // .tar.gz gives 1 plus 236 plus 7. An extension too long to keep is cut with the rest, leaving
  // a. plus 242 b.
  const std::vector<Case> cases = {
      {"line feed", "x\ny.html", "x_y.html"},
      {"tab and carriage return", "a\tb\r.txt", "a_b_.txt"},
      {"other C0 and DEL", std::string("n\x01u\x1F\x7F.bin"), "n_u__.bin"},
      {"C1 (U+0085)", "next\xC2\x85line.txt", "next_line.txt"},
      {"right-to-left override", "report\xE2\x80\xAE" "fdp.exe", "report_fdp.exe"},
      {"isolates", "a\xE2\x81\xA6" "b\xE2\x81\xA9.txt", "a_b_.txt"},
      {"bytes that are not UTF-8", "bad\xFF.txt", "bad\xEF\xBF\xBD.txt"},
      {"ordinary letters stay", "Z\xC3\xBCrich \xE2\x9C\x93 (copy).pdf", "Z\xC3\xBCrich \xE2\x9C\x93 (copy).pdf"},
      {"four-byte characters stay", "\xF0\x9F\x93\x8E clip.pdf", "\xF0\x9F\x93\x8E clip.pdf"},
      {"only a control character", "\n", "_"},
      {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9.txt", "a_b_.txt"},
      {"244 bytes stay whole", times("a", 240) + ".pdf", times("a", 240) + ".pdf"},
      {"245 bytes are cut", times("a", 241) + ".pdf", times("a", 240) + ".pdf"},
      {"255 bytes are cut", times("a", 251) + ".pdf", times("a", 240) + ".pdf"},
      {"300 bytes keep the extension", times("a", 296) + ".pdf", times("a", 240) + ".pdf"},
      {"cut between whole characters", times(e_acute, 148) + ".txt", times(e_acute, 120) + ".txt"},
      {"400 bytes keep both parts of .tar.gz", std::string("x").append(times(e_acute, 196)) + ".tar.gz",
       std::string("x").append(times(e_acute, 118)) + ".tar.gz"},
      {"a long inner part is cut with the stem", times("a", 300) + ".version2.txt", times("a", 240) + ".txt"},
      {"an extension too long to keep", std::string("a.").append(times("b", 300)),
       std::string("a.").append(times("b", 242))},
      {"cleaned before it is cut", times("\n", 300) + ".txt", times("_", 240) + ".txt"},
  };
  // One folder serves every case; cases with the same expected name just overwrite the earlier
  // file.
  TempHome home;
  const fs::path dir = home.root();
  for (const auto& c : cases) {
    const fs::path dest = proposed_destination(c.suggested, dir);
    EXPECT_EQ(dest, dir / c.expected) << c.what;
    // The file system takes the name and the one the engine writes to first.
    EXPECT_TRUE(std::ofstream(dest).good()) << c.what;
    EXPECT_TRUE(std::ofstream(dest.string() + std::string(kEnginePartialSuffix)).good()) << c.what;
  }
}

// Numbered names keep to the same 244 bytes. 118 two-byte characters plus (1).txt is 236 plus 8
// bytes, but (10).txt is one byte longer, so one more character goes: 234 plus 9 is 243.
TEST(DownloadName, NumberedNamesOfAShortenedNameStillFit) {
  auto times = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    const char* what;
    std::string suggested;
    std::vector<std::pair<int, std::string>> numbered;  // n -> the name of the nth copy
  };
  const std::vector<Case> cases = {
      {"300 bytes of two-byte characters", times(e_acute, 148) + ".txt",
       {{1, times(e_acute, 118) + " (1).txt"}, {9, times(e_acute, 118) + " (9).txt"},
        {10, times(e_acute, 117) + " (10).txt"}}},
      {"a .tar.gz keeps its .tar before the number", std::string("x").append(times(e_acute, 196)) + ".tar.gz",
       {{1, std::string("x").append(times(e_acute, 116)) + ".tar (1).gz"},
        {10, std::string("x").append(times(e_acute, 115)) + ".tar (10).gz"}}},
  };
  for (const auto& c : cases) {
    TempHome home;
    const fs::path dir = home.root();
    std::map<int, std::string> names;
    // Each round writes the partial file and renames it onto the chosen name, so the next round
    // finds it on disk. The predicate never reports anything taken, so only the disk drives the
    // numbering, and round 0 gets the unnumbered name.
    for (int n = 0; n <= 10; ++n) {
      const fs::path dest =
          free_destination(proposed_destination(c.suggested, dir), [](const fs::path&) { return false; });
      names[n] = dest.filename().string();
      EXPECT_LE(names[n].size(), kMaxDownloadNameBytes) << c.what << " " << n;
      // The name plus the engine's partial suffix must also be accepted by the file system.
      ASSERT_TRUE(std::ofstream(dest.string() + std::string(kEnginePartialSuffix)).good()) << names[n];
      std::filesystem::rename(dest.string() + std::string(kEnginePartialSuffix), dest);
    }
    for (const auto& [n, expected] : c.numbered) EXPECT_EQ(names[n], expected) << c.what << " " << n;
  }
}

}  // namespace
