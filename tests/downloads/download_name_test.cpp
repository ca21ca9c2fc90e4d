#include "downloads/download_name.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/temp_home.h"

using namespace orlenta;
using namespace orlenta::test;
namespace fs = std::filesystem;

namespace {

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
      if (c.dangling_link) fs::create_symlink(dir / "nowhere", dir / name);
      else std::ofstream(dir / name) << "old";
    }
    std::set<fs::path> taken;
    for (const char* name : c.taken) taken.insert(dir / name);
    const fs::path chosen =
        free_destination(dir / c.name, [&](const fs::path& p) { return taken.count(p) > 0; });
    EXPECT_EQ(chosen, dir / c.expected) << c.what;
  }
}

TEST(DownloadName, KeepsOnlyTheSuggestedNameInsideTheFolder) {
  const fs::path dir = "/home/u/Downloads";
  EXPECT_EQ(proposed_destination("photo.jpg", dir), dir / "photo.jpg");
  EXPECT_EQ(proposed_destination("../../.bashrc", dir), dir / ".bashrc");
  EXPECT_EQ(proposed_destination("/etc/passwd", dir), dir / "passwd");
  for (const char* nameless : {"", ".", "..", "a/"})
    EXPECT_EQ(proposed_destination(nameless, dir), dir / "download") << nameless;
  EXPECT_EQ(proposed_destination("photo.jpg", ""), fs::path("photo.jpg"));
}

}  // namespace
