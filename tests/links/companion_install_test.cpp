/*
 * Tests install_companion, which copies six resource files from the install tree around the given
 * executable into a links folder under the data dir, then writes a host manifest into the
 * browser's NativeMessagingHosts folder. CompanionTree lays out that tree in a temporary home
 * (sources under share/, an empty executable under bin/, and the browser folder), so every test
 * starts from a layout that installs. The tests check the Installed, Skipped and Failed results,
 * the copied text, permission bits, and that unchanged files keep their times. Two pure helpers
 * are also checked: JSON escaping in the manifest and whole-component disk-image path matching.
 */
#include "links/companion_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_text.h"
#include "support/temp_home.h"
#include "windows/windows_fixture.h"

using namespace orlenta;
using namespace orlenta::test;
namespace fs = std::filesystem;

namespace {

// Copies and checks both walk this order. The missing-file test relies on open.html coming before
// open.js and resolve.js after it.
const std::vector<std::string> kFiles = {"manifest.json", "rules.json", "open.html",
                                         "open.js",       "resolve.js", "cleanup.js"};

struct CompanionTree {
  TempHome home;
  // Members initialise in declaration order, so home must be declared first: every path below is
  // built from its root or data dir.
  fs::path tree = home.root() / "Orlenta Archive";
  fs::path exe = tree / "bin/orlenta-archive";
  fs::path source = tree / "share/orlenta-archive/resources/chrome-links";
  fs::path chrome = home.root() / ".config/google-chrome";
  fs::path links = home.data_dir() / "Chrome Links";
  fs::path manifest = chrome / "NativeMessagingHosts/com.tovan.cadrelle.json";

  CompanionTree() {
    // Each source holds its own text, "content of <name>", so each copy can be matched to its
    // source.
    for (const auto& name : kFiles) write_text(source / name, "content of " + name);
    write_text(exe, "");
    fs::create_directories(chrome);
  }
  // Every written file, aged so that a rewrite shows in its modification time.
  std::map<fs::path, fs::file_time_type> aged_times() {
    std::map<fs::path, fs::file_time_type> times;
    for (const auto& path : written()) {
      // The time is set an hour back and then read back rather than stored as set, so any rounding
      // by the filesystem cannot cause a false mismatch. A rewrite then stamps a clearly newer
      // time.
      fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
      times[path] = fs::last_write_time(path);
    }
    return times;
  }
  // Only the install targets (six copies plus the manifest), never the sources.
  std::vector<fs::path> written() {
    std::vector<fs::path> out;
    for (const auto& name : kFiles) out.push_back(links / name);
    out.push_back(manifest);
    return out;
  }
};

// The tree is built in the constructor, so each test gets a fresh temporary home before its body
// runs.
struct Companion : CompanionTree, ::testing::Test {};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  // Keeps the permission bits, including setuid, setgid and sticky. lstat reports a symlink's own
  // mode, not its target's. If lstat fails, st stays zeroed and the result is 0.
  return st.st_mode & 07777;
}

TEST_F(Companion, CopiesTheSixFilesAndWritesTheExactHostManifest) {
  ASSERT_EQ(install_companion(exe), CompanionInstall::Installed);
  for (const auto& name : kFiles) EXPECT_EQ(file_text(links / name), "content of " + name) << name;
  EXPECT_EQ(file_text(manifest),
            R"({"allowed_origins":["chrome-extension://pacmlnoehgkdbfiajhlpcnedmbokafgi/"],)"
            R"("description":"Open WhatsApp links in Cadrelle","name":"com.tovan.cadrelle","path":")" +
                exe.string() + R"(","type":"stdio"})");
  // Both created folders must be 0700 and every written file 0600.
  EXPECT_EQ(mode_of(links), 0700u);
  EXPECT_EQ(mode_of(manifest.parent_path()), 0700u);
  for (const auto& path : written()) EXPECT_EQ(mode_of(path), 0600u) << path;
}

TEST_F(Companion, ASecondStartRewritesNothingAndAChangedFileOnlyItself) {
  ASSERT_EQ(install_companion(exe), CompanionInstall::Installed);
  auto before = aged_times();
  // A second run with unchanged sources must leave every target's aged time as it was.
  ASSERT_EQ(install_companion(exe), CompanionInstall::Installed);
  for (const auto& path : written()) EXPECT_EQ(fs::last_write_time(path), before[path]) << path;

  write_text(source / "rules.json", "new rules");
  // A link planted at the temporary name is replaced, never written through.
  const fs::path victim = home.root() / "victim";
  write_text(victim, "untouched");
  // The test runs in the same process as install_companion, so getpid gives the same pid it uses
  // in the temporary name for rules.json.
  fs::create_symlink(victim, links / ("rules." + std::to_string(::getpid()) + ".tmp"));
  ASSERT_EQ(install_companion(exe), CompanionInstall::Installed);
  EXPECT_EQ(file_text(victim), "untouched");
  EXPECT_EQ(file_text(links / "rules.json"), "new rules");
  for (const auto& path : written()) {
    if (path.filename() == "rules.json") continue;
    EXPECT_EQ(fs::last_write_time(path), before[path]) << path;
  }
  // symlink_status looks at the link itself. Plain exists would follow it to victim, which still
  // exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(links / ("rules." + std::to_string(::getpid()) + ".tmp"))));
}

TEST_F(Companion, SkipsSilentlyWithoutTouchingAnything) {
  struct Case {
    const char* what;
    std::function<void(CompanionTree&)> arrange;
    fs::path exe;
  };
  // An empty exe in a case means the fresh tree's own executable is used.
  const std::vector<Case> cases = {
      {"no browser folder", [](CompanionTree& c) { fs::remove_all(c.chrome); }, {}},
      {"browser folder is a file", [](CompanionTree& c) { fs::remove_all(c.chrome); write_text(c.chrome, ""); }, {}},
      {"no HOME", [](CompanionTree&) { ::unsetenv("HOME"); }, {}},
      {"not in an install tree", [](CompanionTree&) {}, "/usr/local/lib/orlenta-archive"},
  };
  for (const auto& c : cases) {
    // A separate tree per case, so one case's arrangement cannot affect another.
    CompanionTree f;
    c.arrange(f);
    EXPECT_EQ(install_companion(c.exe.empty() ? f.exe : c.exe), CompanionInstall::Skipped) << c.what;
    // A skip must create neither the links folder nor the NativeMessagingHosts folder.
    EXPECT_FALSE(fs::exists(f.links)) << c.what;
    EXPECT_FALSE(fs::exists(f.manifest.parent_path())) << c.what;
  }
}

TEST_F(Companion, AMissingSourceFileStopsTheInstallationThere) {
  fs::remove(source / "open.js");
  // open.js is fourth in kFiles, so the first three are already copied when it fails. resolve.js
  // and the manifest are never written.
  EXPECT_EQ(install_companion(exe), CompanionInstall::Failed);
  EXPECT_TRUE(fs::exists(links / "open.html"));
  EXPECT_FALSE(fs::exists(links / "resolve.js"));
  EXPECT_FALSE(fs::exists(manifest));
  // With no executable path at all, the result is Failed, not Skipped.
  EXPECT_EQ(install_companion(std::nullopt), CompanionInstall::Failed);
}

TEST(CompanionManifest, EscapesThePathTheJsonWay) {
  const std::string text = companion_host_manifest("/opt/a \"b\"\\c/bin/orlenta-archive");
  EXPECT_NE(text.find(R"(,"path":"/opt/a \"b\"\\c/bin/orlenta-archive",)"), std::string::npos) << text;
}

TEST(CompanionDiskImage, ComparesWholeComponents) {
  // A match needs the volume name as the whole second component, ending the path or followed by
  // '/'. A longer name, or /Volumes deeper in the path, fails.
  EXPECT_TRUE(is_on_installation_disk_image("/Volumes/Cadrelle/Cadrelle.app"));
  EXPECT_TRUE(is_on_installation_disk_image("/Volumes/Cadrelle"));
  EXPECT_FALSE(is_on_installation_disk_image("/Volumes/Cadrelle 2/Cadrelle.app"));
  EXPECT_FALSE(is_on_installation_disk_image("/Volumes/CadrelleX"));
  EXPECT_FALSE(is_on_installation_disk_image("/opt/Volumes/Cadrelle"));
}

}  // namespace
