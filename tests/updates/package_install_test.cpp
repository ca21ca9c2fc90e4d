// Installing a package swaps the whole install tree, or leaves it untouched.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <csignal>
#include <set>

#include "support/file_text.h"
#include "support/other_user.h"
#include "support/temp_home.h"
#include "updates/package_install.h"
#include "updates/update_error.h"
#include "util/atomic_file.h"

namespace orlenta {
namespace {
namespace fs = std::filesystem;

// One archive entry to write. Its kind follows the first field that is set, in the order symlink,
// hardlink, directory, then a regular file.
struct Member {
  std::string path;
  std::string content;  // a regular file's bytes
  // Permission bits set on the entry whatever its kind; folder and symlink_to pass 0755 and 0777.
  mode_t mode = 0644;
  std::string symlink;   // set: a symbolic link to this target
  std::string hardlink;  // set: a hard link to this member
  bool directory = false;
};

// A regular file with optional mode, defaulting to 0644.
Member file(std::string path, std::string content, mode_t mode = 0644) {
  return {std::move(path), std::move(content), mode, "", "", false};
}
Member folder(std::string path, mode_t mode = 0755) { return {std::move(path), "", mode, "", "", true}; }
Member symlink_to(std::string path, std::string target) {
  return {std::move(path), "", 0777, std::move(target), "", false};
}
// A hard link carries no content of its own; the target is the path of another member.
Member hardlink_to(std::string path, std::string target) {
  return {std::move(path), "", 0644, "", std::move(target), false};
}

// A gzip-compressed tar of the members, made with the same library that reads it.
std::string tar_gz(const std::vector<Member>& members) {
  std::string out;
  // Writes a gzip filter over a pax-restricted tar straight into `out`.
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // The write callback appends each block to the string passed as user data. It returns n to
  // report every byte as written; no open or close callbacks are needed.
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    if (!m.symlink.empty()) {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_symlink(e, m.symlink.c_str());
    } else if (!m.hardlink.empty()) {
      archive_entry_set_filetype(e, AE_IFREG);
      // A hard link entry gets no size and no data, only the target path.
      archive_entry_set_hardlink(e, m.hardlink.c_str());
    } else if (m.directory) {
      archive_entry_set_filetype(e, AE_IFDIR);
    } else {
      archive_entry_set_filetype(e, AE_IFREG);
      // Only plain files announce a size; it must be set before the header is written.
      archive_entry_set_size(e, static_cast<la_int64_t>(m.content.size()));
    }
    archive_entry_set_perm(e, m.mode);
    archive_write_header(a, e);
    // Directories and links have empty content, so they write no data.
    if (!m.content.empty()) archive_write_data(a, m.content.data(), m.content.size());
    archive_entry_free(e);
  }
  // Closing flushes the gzip trailer; `out` is complete only after this.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

struct PackageInstall : ::testing::Test {
  // Every test starts with an installed old tree at root.
  PackageInstall() { plant_old_tree(); }
  // The old tree holds an executable program and old.txt. No new package contains old.txt, so its
  // absence after an install shows the whole tree was replaced.
  void plant_old_tree() {
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share" / "orlenta-archive");
    write_file_atomically(root / "bin" / "orlenta-archive", "old program");
    fs::permissions(root / "bin" / "orlenta-archive", fs::perms(0755));
    write_file_atomically(root / "share" / "orlenta-archive" / "old.txt", "old");
  }
  // A fresh old tree of its own folder, for one case of a table.
  void start_case(const std::string& name) {
    // Each case gets its own parent folder, so left_beside counts only that case's leftovers.
    root = home.root() / name / "orlenta";
    plant_old_tree();
  }
  // Returns the UpdateError text, or "" when the install succeeds; `reached` is the optional step
  // hook.
  std::string install_error(const std::string& package, const InstallStepHook& reached = {}) {
    try {
      install_package(package, root, "orlenta-archive", reached);
      return "";
    } catch (const UpdateError& e) {
      return e.what();
    }
  }
  // The entries beside the install tree: staging folders an install left.
  std::ptrdiff_t left_beside() const {
    // Counts the entries in root's parent and subtracts root itself. For example, root plus one
    // staging folder gives 1.
    return std::distance(fs::directory_iterator(root.parent_path()), fs::directory_iterator()) - 1;
  }
  // The install root is exactly as before and no staging folder is left beside it.
  void expect_untouched() {
    EXPECT_EQ(test::file_text(root / "bin" / "orlenta-archive"), "old program");
    EXPECT_EQ(test::file_text(root / "share" / "orlenta-archive" / "old.txt"), "old");
    EXPECT_EQ(left_beside(), 0);
    // A member that escaped the tree would have written this file under the home folder.
    EXPECT_FALSE(fs::exists(home.root() / "escaped"));
  }
  test::TempHome home;
  fs::path root = home.root() / "opt" / "orlenta";
  // Mode 0755, because an install needs an executable bin/orlenta-archive.
  const Member program = file("bin/orlenta-archive", "new program", 0755);
  const Member resource = file("share/orlenta-archive/new.txt", "new");
};

TEST_F(PackageInstall, SwapsInTheNewTreeAndRemovesTheOld) {
  // "./bin/" with a leading "./" is accepted. again.txt resolves through link.txt to new.txt, a
  // chain of two links that stays inside the tree.
  const std::string package = tar_gz({folder("./bin/"), program, file("share/orlenta-archive/new.txt", "new"),
                                      symlink_to("share/orlenta-archive/link.txt", "new.txt"),
                                      symlink_to("share/orlenta-archive/again.txt", "./link.txt")});
  EXPECT_EQ(install_error(package), "");
  EXPECT_EQ(test::file_text(root / "bin" / "orlenta-archive"), "new program");
  EXPECT_EQ(test::file_text(root / "share" / "orlenta-archive" / "link.txt"), "new");
  EXPECT_EQ(test::file_text(root / "share" / "orlenta-archive" / "again.txt"), "new") << "a link may end on a link";
  EXPECT_FALSE(fs::exists(root / "share" / "orlenta-archive" / "old.txt"));
  EXPECT_EQ(left_beside(), 0) << "the old tree is gone";
  // The program's executable bit survives the install.
  EXPECT_NE(fs::status(root / "bin" / "orlenta-archive").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST_F(PackageInstall, RefusesMembersThatLeaveTheTreeAndLeavesTheInstallUntouched) {
  // Each link climbs one folder above the last, so the chain ends at / whatever the depth.
  std::vector<Member> to_passwd = {program, symlink_to("share/up0", "..")};
  // up0 points to ".." and each upN to "up(N-1)/..". The error expected names up1, the first link
  // that points through another link.
  for (int i = 1; i < 16; ++i)
    to_passwd.push_back(symlink_to("share/up" + std::to_string(i), "up" + std::to_string(i - 1) + "/.."));
  to_passwd.push_back(symlink_to("share/passwd", "up15/etc/passwd"));
  struct Case { const char* name; std::vector<Member> members; const char* error; };
  const std::vector<Case> cases = {
      {"dot-dot", {program, file("bin/../../escaped", "x")}, "leaves the install folder"},
      {"absolute", {program, file((home.root() / "escaped").string(), "x")}, "has an absolute path"},
      {"link out", {program, symlink_to("share/out", "../../escaped")}, "points outside"},
      {"absolute link", {program, symlink_to("share/out", "/etc")}, "points outside"},
      {"through a link", {program, symlink_to("share/here", "."), file("share/here/x", "x")},
       "goes through a link"},
      {"hard link out", {program, hardlink_to("share/h", "../escaped")},
       "the member share/h links to ../escaped, which leaves the install folder"},
      {"hard link through a link",
       {program, symlink_to("share/up", ".."), hardlink_to("share/h", "share/up/bin/orlenta-archive")},
       "the member share/h links to a file through a link"},
      {"link chain", {program, symlink_to("share/a", ".."), symlink_to("share/b", "a/..")},
       "the link share/b points through the link share/a"},
      {"link chain, outer link first", {program, symlink_to("share/b", "a/.."), symlink_to("share/a", "..")},
       "a link points through the link share/a"},
      {"link chain to /etc/passwd", to_passwd, "the link share/up1 points through the link share/up0"},
      {"bin is a link",
       {file("share/orlenta-archive/bin/orlenta-archive", "x", 0755), symlink_to("bin", "share/orlenta-archive/bin")},
       "its bin is not a folder"},
      {"share is a link", {program, symlink_to("share", "bin")}, "its share is not a folder"},
      {"the application's share is a link", {program, symlink_to("share/orlenta-archive", "../bin")},
       "its share/orlenta-archive is not a folder"},
      {"no program", {file("share/orlenta-archive/new.txt", "new")}, "has no executable bin/orlenta-archive"},
      {"program not executable", {file("bin/orlenta-archive", "x")}, "has no executable bin/orlenta-archive"},
      // Installed, these would make the tree more than the application's and bar the next update.
      {"another top folder", {program, file("lib/x", "x")}, "it holds more than this application (lib)"},
      {"another share folder", {program, file("share/doc/README", "x")},
       "it holds more than this application (share/doc)"},
  };
  // Every case reuses the same root, so any partial write from one refusal would also show in
  // later checks.
  for (const auto& c : cases) {
    const std::string error = install_error(tar_gz(c.members));
    // All refusals share this prefix; the case text only has to appear somewhere in the message.
    EXPECT_TRUE(error.starts_with("The update package cannot be installed: ")) << c.name << ": " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    expect_untouched();
  }
  // Bytes that are not an archive at all also fail, with any message.
  EXPECT_NE(install_error("not a package"), "");
  expect_untouched();
}

TEST_F(PackageInstall, AnInstallRootSharedWithOtherProgramsIsNeverReplaced) {
  // Installed into a prefix such as ~/.local: whatever lies beside the program must survive.
  const std::pair<const char*, const char*> cases[] = {
      {"lib/libother.so", "lib"},
      {"bin/other-program", "bin/other-program"},
      {"share/other-app/data.txt", "share/other-app"},
      {"share/com.tovan.orlentaarchive/settings.json", "share/com.tovan.orlentaarchive"},
      {"README", "README"},
  };
  const std::string package = tar_gz({program});
  for (const auto& [planted, entry] : cases) {
    // Plants a foreign entry that is not part of the package beside the program.
    fs::create_directories((root / planted).parent_path());
    write_file_atomically(root / planted, "keep");
    // The error names the first foreign entry: a whole top folder such as lib, or a single entry
    // inside bin or share.
    EXPECT_EQ(install_error(package), "Cannot install the update: " + root.string() + " holds more than this " +
                                          "application (" + entry + "); update it the way it was installed");
    expect_untouched();
    EXPECT_EQ(test::file_text(root / planted), "keep");
    // Removes only the planted entry, so the next case sees just its own. After the last case the
    // install succeeds.
    fs::remove_all(root / entry);
  }
  EXPECT_EQ(install_error(package), "");
}

TEST_F(PackageInstall, AnInstallFolderThatCannotBeWrittenIsAClearError) {
  // A folder whose parent is a file stands for one the user may not write (tests run as root).
  const fs::path inside_file = home.root() / "file";
  write_file_atomically(inside_file, "x");
  try {
    install_package(tar_gz({program}), inside_file / "tree", "orlenta-archive");
    // Reached only if install_package returned instead of throwing.
    FAIL();
  } catch (const UpdateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot install the update: " + (inside_file / "tree").string() +
                                         " is not writable for this user (Not a directory (os error 20))");
  }
}

TEST_F(PackageInstall, FoldersOfAnyModeInstallUsableAndLeaveNothingAtTheNextUpdate) {
  // Modes bind only an ordinary user: the installs run as one, on a tree that user owns.
  struct Case { const char* name; std::vector<Member> package; const char* old_folder; mode_t old_mode; };
  // Restrictive modes appear either in the package, as folders or files without read, write or
  // execute bits, or on the old tree's folders (old_folder, old_mode).
  const std::vector<Case> cases = {
      {"share-000", {program, folder("share/orlenta-archive", 0), resource}, nullptr, 0},
      {"share-0500", {program, folder("share", 0500), folder("share/orlenta-archive", 0500), resource}, nullptr, 0},
      {"bin-0555", {folder("bin", 0555), program, resource}, nullptr, 0},
      {"files-without-read",
       {file("bin/orlenta-archive", "new program", 0111), file("share/orlenta-archive/new.txt", "new", 0)}, nullptr, 0},
      {"old-bin-0555", {program, resource}, "bin", 0555},
      {"old-share-000", {program, resource}, "share/orlenta-archive", 0},
  };
  for (const auto& c : cases) {
    start_case(c.name);
    // The tree is handed to another user and the installs run as that user, because modes do not
    // restrict root.
    test::give_to_other_user(home.root());
    // Makes the old tree's folder hard to remove before the install starts.
    if (c.old_folder) fs::permissions(root / c.old_folder, fs::perms(c.old_mode));
    const std::string package = tar_gz(c.package);
    // Chains every check into one string, so a single comparison covers the install, reading both
    // files, leftovers, and a second install over the first.
    const auto end = test::run_as_other_user([&] {
      std::string report = "installed: " + install_error(package);
      report += ", resource: " + test::file_text(root / "share" / "orlenta-archive" / "new.txt");
      report += ", program: " + test::file_text(root / "bin" / "orlenta-archive");
      report += ", left beside: " + std::to_string(left_beside());
      // The second install must remove a tree whose folders came from the package with those
      // modes.
      report += ", next update: " + install_error(package);
      return report + ", left beside: " + std::to_string(left_beside());
    });
    EXPECT_EQ(end.answer,
              "installed: , resource: new, program: new program, left beside: 0, next update: , left beside: 0")
        << c.name;
    EXPECT_NE(fs::status(root / "bin" / "orlenta-archive").permissions() & fs::perms::owner_exec, fs::perms::none)
        << c.name;
  }
}

TEST_F(PackageInstall, AnInstallKilledBeforeOrAfterItsSwapLeavesNothingAfterTheNext) {
  // The first package installs bin at 0555 and share/orlenta-archive at mode 0, so the staging
  // folder left behind is hard to delete.
  const std::string first = tar_gz({folder("bin", 0555), program, folder("share/orlenta-archive", 0), resource});
  const std::string next =
      tar_gz({file("bin/orlenta-archive", "next program", 0755), file("share/orlenta-archive/next.txt", "next")});
  const std::pair<const char*, InstallStep> cases[] = {{"before-the-swap", InstallStep::Unpacked},
                                                       {"after-the-swap", InstallStep::Swapped}};
  for (const auto& [name, killed_at] : cases) {
    start_case(name);
    // The old tree's bin is read-only too.
    fs::permissions(root / "bin", fs::perms(0555));
    test::give_to_other_user(home.root());
    const auto killed = test::run_as_other_user([&] {
      return install_error(first, [&](InstallStep step) {
        // SIGKILL cannot be caught, so no cleanup runs and the staging folder stays, in both the
        // unpacked and the swapped case.
        if (step == killed_at) ::raise(SIGKILL);
      });
    });
    EXPECT_EQ(killed.signal, SIGKILL) << name << ": " << killed.answer;
    // Exactly one staging folder is left by the killed install.
    EXPECT_EQ(left_beside(), 1) << name << ": the killed install's staging folder";

    // The next install, as the same user, must sweep that leftover and still install.
    const auto after = test::run_as_other_user([&] {
      std::string report = "installed: " + install_error(next);
      report += ", program: " + test::file_text(root / "bin" / "orlenta-archive");
      report += ", resource: " + test::file_text(root / "share" / "orlenta-archive" / "next.txt");
      return report + ", left beside: " + std::to_string(left_beside());
    });
    EXPECT_EQ(after.answer, "installed: , program: next program, resource: next, left beside: 0") << name;
  }
}

TEST_F(PackageInstall, TheSweepRemovesOnlyStagingFoldersThatNoInstallHolds) {
  const fs::path opt = root.parent_path();
  const fs::path elsewhere = home.root() / "elsewhere";
  fs::create_directories(elsewhere);
  // A leftover staging folder with a name the sweep must remove; the kept names below differ from
  // it in type, length, letter case or prefix.
  fs::create_directories(opt / ".orlenta.update-0123456789ab" / "share");
  write_file_atomically(elsewhere / "keep.txt", "keep");
  // Left by a killed install, with a link out that must be removed as a link.
  write_file_atomically(opt / ".orlenta.update-0123456789ab" / "share" / "x", "x");
  // Removing the leftover must delete this link, not follow it, or keep.txt would go (checked
  // below).
  fs::create_directory_symlink(elsewhere, opt / ".orlenta.update-0123456789ab" / "share" / "out");
  // Not ours to remove: a link or a file of a staging name, other names, another tree's.
  const std::vector<std::string> kept = {".orlenta.update-aaaaaaaaaaaa", ".orlenta.update-bbbbbbbbbbbb",
                                         ".orlenta.update-0123",         ".orlenta.update-0123456789AB",
                                         ".orlenta.update-0123456789abc", ".other.update-0123456789ab",
                                         "orlenta.update-0123456789ab"};
  // kept[0] is a link and kept[1] a file, both named like staging folders; the others are
  // directories with near-miss names.
  fs::create_directory_symlink(elsewhere, opt / kept[0]);
  write_file_atomically(opt / kept[1], "a file");
  for (std::size_t i = 2; i < kept.size(); ++i) fs::create_directory(opt / kept[i]);

  // An install in progress in this very process keeps its staging folder through another's sweep.
  const std::string next = tar_gz({file("bin/orlenta-archive", "next program", 0755)});
  std::string nested;
  std::ptrdiff_t beside_after_nested = -1;
  // At the Unpacked step the outer install runs a second install, whose sweep happens while the
  // outer staging folder is still there.
  EXPECT_EQ(install_error(tar_gz({program, resource}),
                          [&](InstallStep step) {
                            if (step != InstallStep::Unpacked) return;
                            nested = install_error(next);
                            beside_after_nested = left_beside();
                          }),
            "");
  EXPECT_EQ(nested, "");
  // The kept entries plus the outer install's staging folder; the killed leftover is gone. With
  // seven kept names this is 8.
  EXPECT_EQ(beside_after_nested, static_cast<std::ptrdiff_t>(kept.size()) + 1) << "only the held staging folder";
  // The outer install swaps last, so its package, not the nested one, ends up installed.
  EXPECT_EQ(test::file_text(root / "bin" / "orlenta-archive"), "new program");
  EXPECT_EQ(test::file_text(root / "share" / "orlenta-archive" / "new.txt"), "new");

  std::set<std::string> beside;
  for (const auto& entry : fs::directory_iterator(opt)) beside.insert(entry.path().filename().string());
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("orlenta");
  // In the end only the kept entries and the tree itself remain beside it.
  EXPECT_EQ(beside, expected);
  EXPECT_EQ(test::file_text(elsewhere / "keep.txt"), "keep");
  EXPECT_EQ(test::file_text(opt / kept[1]), "a file");
}

}  // namespace
}  // namespace orlenta
