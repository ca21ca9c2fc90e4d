#include "linux/linux_autostart.h"

#include <gtest/gtest.h>

#include <fstream>

#include "desktop_entry_checks.h"
#include "support/file_text.h"
#include "support/temp_home.h"

namespace orlenta::linux_platform {
namespace {
namespace fs = std::filesystem;

using orlenta::test::file_text;

TEST(LinuxAutostart, EnableWritesTheEntryAndDisableRemovesIt) {
  test::TempHome home;
  LinuxAutostart autostart(fs::path("/opt/Orlenta Archive/bin/orlenta-archive"));
  const fs::path entry = home.root() / ".config/autostart/orlenta-archive.desktop";
  EXPECT_FALSE(autostart.is_enabled());

  ASSERT_EQ(autostart.enable(), std::nullopt);
  EXPECT_TRUE(autostart.is_enabled());
  EXPECT_EQ(file_text(entry),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Orlenta Archive\n"
            "Exec=\"/opt/Orlenta Archive/bin/orlenta-archive\" --minimized\n"
            "Icon=/opt/Orlenta Archive/share/orlenta-archive/icons/128x128.png\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  // Enabling again (every settings save does) leaves one entry and no stray files.
  ASSERT_EQ(autostart.enable(), std::nullopt);
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1);

  ASSERT_EQ(autostart.disable(), std::nullopt);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_EQ(autostart.disable(), std::nullopt);
}

TEST(LinuxAutostart, FollowsXdgConfigHomeAndFallsBackToDotConfig) {
  test::TempHome home;
  LinuxAutostart autostart(fs::path("/usr/bin/orlenta-archive"));
  ::setenv("XDG_CONFIG_HOME", (home.root() / "cfg").c_str(), 1);
  ASSERT_EQ(autostart.enable(), std::nullopt);
  EXPECT_TRUE(fs::exists(home.root() / "cfg/autostart/orlenta-archive.desktop"));

  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(LinuxAutostart::entry_path(), home.root() / ".config/autostart/orlenta-archive.desktop");
}

// The login session starts the entry through GIO or, on a systemd session, through the
// service systemd's autostart generator makes of it: whatever the install folder's name holds,
// the entry starts our program with "--minimized" and nothing else both ways; a name that
// either cannot start is refused with an error and no entry.
TEST(LinuxAutostart, EntryCarriesAnyInstallFolderAsAPath) {
  for (const auto& folder : test::hostile_folders()) {
    SCOPED_TRACE(folder.what);
    test::TempHome home;
    const fs::path record = home.root() / "args.txt";
    const fs::path exe = home.root() / folder.name / "bin/orlenta-archive";
    test::write_recording_program(exe, record);
    const fs::path entry = home.root() / ".config/autostart/orlenta-archive.desktop";
    const auto error = LinuxAutostart(exe).enable();
    if (!folder.starts_at_login) {
      ASSERT_TRUE(error);
      EXPECT_NE(error->find("cannot be started from a desktop entry: move the app to a folder whose path is"),
                std::string::npos)
          << *error;
      EXPECT_NE(error->find("without control characters, quotes, \"%\", \"$\", \"`\" or \"\\\""),
                std::string::npos)
          << *error;
      EXPECT_FALSE(fs::exists(entry));
      continue;
    }
    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(test::entry_problem(entry, exe), "");
    if (const auto problem = test::login_problem(home.root() / ".config", exe, home.root() / "systemd"))
      EXPECT_EQ(*problem, "");
    else
      ADD_FAILURE() << "systemd's autostart generator is not installed (scripts/test-packages.txt)";
    const fs::path run = home.root() / "run";
    fs::create_directories(run);
    ASSERT_TRUE(test::launch_entry(entry, "", run));
    EXPECT_EQ(test::wait_for_text(record, "--minimized\n"), "--minimized\n");
    EXPECT_EQ(test::planted_files(run), std::vector<std::string>{});
  }
}

TEST(LinuxAutostart, FailuresAreErrorTexts) {
  test::TempHome home;
  LinuxAutostart autostart(fs::path("/usr/bin/orlenta-archive"));
  // A file where the autostart folder should be.
  fs::create_directories(home.root() / ".config");
  std::ofstream(home.root() / ".config/autostart") << "not a folder";
  const auto error = autostart.enable();
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_EQ(file_text(home.root() / ".config/autostart"), "not a folder");
}

}  // namespace
}  // namespace orlenta::linux_platform
