// Which dropped paths are accepted, under what name and type, and how the skipped ones
// are told to the user.
#include "drops/drop_vetting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "drops/mime_types.h"
#include "log/log_file_reader.h"
#include "support/temp_home.h"

namespace orlenta::drops {
namespace {

namespace fs = std::filesystem;

class Vetting : public ::testing::Test {
 protected:
  // Creates a file of the given size under the temporary home. Sizes below 16 are written as that
  // many 'x' bytes; larger files are left empty and then extended, so the 500 MiB cases take no
  // disk space.
  fs::path file(const std::string& name, std::uint64_t size = 3) {
    const fs::path path = home_.root() / name;
    std::ofstream(path, std::ios::binary) << std::string(size < 16 ? size : 0, 'x');
    if (size >= 16) fs::resize_file(path, size);  // sparse: no disk space needed
    return path;
  }
  // Returns the accepted names in the order vetting kept them, which follows the order of the
  // input paths.
  std::vector<std::string> names(const VettedDrop& v) {
    std::vector<std::string> out;
    for (const auto& f : v.accepted) out.push_back(f.name);
    return out;
  }
  test::TempHome home_;
};

// The type comes from the text after the last dot, compared without regard to case. A name with no
// dot, such as "pdf", is matched whole. An empty extension ("trailing.") or an unknown one
// ("pngx") falls back to application/octet-stream.
TEST(MimeTypes, ByTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"photo.JPG", "image/jpeg"},
      {"archive.tar.gz", "application/gzip"},
      {"README", "application/octet-stream"},
      {"pdf", "application/pdf"},
      {"trailing.", "application/octet-stream"},
      {"clip.MoV", "video/quicktime"},
      {"report.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"voice.opus", "audio/opus"},
      {"x.3GPP2", "video/3gpp2"},
      {"notes.txt", "text/plain"},
      {"Ärger.PNG", "image/png"},
      {"image.pngx", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(mime_type_for_name(name), type) << name;
}

TEST_F(Vetting, AcceptsRegularFilesAndLinksToThemUnderTheirNames) {
  const fs::path real = file("real.PDF");
  fs::create_symlink(real, home_.root() / "link.jpg");
  fs::create_directory(home_.root() / "folder");
  // The link is accepted under its own name and path and typed by its own extension. Its target's
  // three bytes count toward accepted_bytes (3 + 3 = 6). The folder and /dev/null count as special
  // and the missing file as unreadable. Log lines number files by their zero-based place in the
  // input, so the folder is file 1 and the missing file is file 3.
  const VettedDrop v = vet_dropped_paths({home_.root() / "link.jpg", home_.root() / "folder", real,
                                          home_.root() / "missing.txt", "/dev/null"});
  ASSERT_EQ(names(v), (std::vector<std::string>{"link.jpg", "real.PDF"}));
  EXPECT_EQ(v.accepted[0].type, "image/jpeg");
  EXPECT_EQ(v.accepted[0].path, home_.root() / "link.jpg");
  EXPECT_EQ(v.accepted[1].type, "application/pdf");
  EXPECT_EQ(v.accepted_bytes, 6u);
  EXPECT_EQ(v.skipped.special, 2u);
  EXPECT_EQ(v.skipped.unreadable, 1u);
  const auto log = test::log_messages();
  EXPECT_NE(std::find(log.begin(), log.end(), "dragdrop: file 1: skip, not a regular file"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "dragdrop: file 3: stat failed: No such file or directory"), log.end());
  EXPECT_EQ(skip_summary(v.skipped), "Not attached: 2 folder(s) or special files, 1 unreadable file.");
}

TEST_F(Vetting, ANameThatIsNotUtf8IsRepaired) {
  const VettedDrop v = vet_dropped_paths({file("caf\xE9.txt")});
  // The lone byte 0xE9 is not valid UTF-8 and comes back as the replacement character U+FFFD.
  EXPECT_EQ(names(v), std::vector<std::string>{"caf\xEF\xBF\xBD.txt"});
}

TEST_F(Vetting, SizeLimitAndDropBudget) {
  constexpr std::uint64_t MiB = 1024 * 1024;
  // Traced: a (300 MiB) leaves 200 MiB of the 500 MiB budget. b (300) exceeds that remainder, so
  // it is over budget and logged as file 1. huge is one byte over the 524288000-byte cap per file.
  // c and d take the last 200 MiB, and e finds no budget left. That gives 500 MiB accepted, two
  // files over budget and one over the cap.
  const VettedDrop v = vet_dropped_paths({file("a.mp4", 300 * MiB), file("b.mp4", 300 * MiB),
                                          file("huge.mp4", 500 * MiB + 1), file("c.mp4", 100 * MiB),
                                          file("d.mp4", 100 * MiB), file("e.mp4", 500 * MiB)});
  EXPECT_EQ(names(v), (std::vector<std::string>{"a.mp4", "c.mp4", "d.mp4"}));
  EXPECT_EQ(v.accepted_bytes, 500 * MiB);
  EXPECT_EQ(v.skipped.over_budget, 2u);
  EXPECT_EQ(v.skipped.over_size_limit, 1u);
  const auto log = test::log_messages();
  EXPECT_NE(std::find(log.begin(), log.end(), "dragdrop: file 2: skip, 524288001 bytes over the 524288000 cap"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "dragdrop: file 1: skip, 314572800 bytes over the remaining batch budget"),
            log.end());
  EXPECT_EQ(skip_summary(v.skipped),
            "Not attached: 1 file over the 500 MB size limit, 2 files over the 500 MB per-drop total.");
}

TEST_F(Vetting, AtMost200Files) {
  std::vector<fs::path> paths;
  for (int i = 0; i < 201; ++i) paths.push_back(file(std::string("f").append(std::to_string(i)) + ".txt"));
  // Once 200 files are accepted, the rest count as over the file limit without being stat'ed. So
  // both the 201st file and this missing path add to over_file_limit, and unreadable stays zero.
  paths.push_back(home_.root() / "missing");  // not even looked at
  const VettedDrop v = vet_dropped_paths(paths);
  EXPECT_EQ(v.accepted.size(), 200u);
  EXPECT_EQ(v.accepted.back().name, "f199.txt");
  EXPECT_EQ(v.skipped.over_file_limit, 2u);
  EXPECT_EQ(v.skipped.unreadable, 0u);
  SkipCounts one;
  one.over_file_limit = 1;
  EXPECT_EQ(skip_summary(one), "Not attached: 1 file over the 200-file limit.");
}

TEST(SkipSummary, EveryReasonInOrder) {
  EXPECT_EQ(skip_summary(SkipCounts{}), std::nullopt);
  // The summary lists reasons in the order of the SkipCounts fields, leaves out zero counts, and
  // gives no text when every count is zero. A count of one takes the singular ("special file");
  // larger counts take the plural.
  EXPECT_EQ(skip_summary(SkipCounts{1, 1, 1, 1, 1, 1, 1}),
            "Not attached: 1 file over the 500 MB size limit, 1 file over the 500 MB per-drop total, 1 file over "
            "the 200-file limit, 1 folder(s) or special file, 1 unreadable file, 1 file that changed while reading, "
            "1 file WhatsApp did not receive.");
  EXPECT_EQ(skip_summary(SkipCounts{0, 0, 0, 3, 2, 4, 0}),
            "Not attached: 3 folder(s) or special files, 2 unreadable files, 4 files that changed while reading.");
}

}  // namespace
}  // namespace orlenta::drops
