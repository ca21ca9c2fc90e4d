#include "core/app_bundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orlenta;

// app_bundle_of_exe gives the install root only for an absolute executable path directly inside
// bin, and only while the root also has the share folder created here.
TEST(AppBundle, IsTheInstallTreeAroundBin) {
  char tmpl[] = "/tmp/orlenta-bundle-XXXXXX";
  // mkdtemp fills in the X's and creates a fresh folder, so separate runs do not share a tree.
  const fs::path root = ::mkdtemp(tmpl);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share/orlenta-archive");

  EXPECT_EQ(app_bundle_of_exe(root / "bin/orlenta-archive"), root);
  EXPECT_EQ(app_bundle_of_exe(root / "bin/any-name"), root);
  EXPECT_EQ(app_bundle_of_exe(root / "share/orlenta-archive"), std::nullopt);
  EXPECT_EQ(app_bundle_of_exe(root / "libexec/orlenta-archive"), std::nullopt);
  // Relative paths are refused even when their parent is bin.
  EXPECT_EQ(app_bundle_of_exe("bin/orlenta-archive"), std::nullopt);
  EXPECT_EQ(app_bundle_of_exe("orlenta-archive"), std::nullopt);
  EXPECT_EQ(app_bundle_of_exe("/bin/"), std::nullopt);
  // With share removed, the same executable path fails, so share (not only bin) is what marks the
  // root.
  fs::remove_all(root / "share");
  EXPECT_EQ(app_bundle_of_exe(root / "bin/orlenta-archive"), std::nullopt);
  fs::remove_all(root);
}

TEST(AppBundle, TheBuildTreeHasTheInstallShape) {
  // STAGE_DIR is the build's staging folder, and it must pass the same check as an installed tree.
  EXPECT_EQ(app_bundle_of_exe(fs::path(STAGE_DIR) / "bin/orlenta-archive"), fs::path(STAGE_DIR));
}
