#include "linux/linux_workspace.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "desktop_entry_checks.h"
#include "session_services.h"
#include "support/file_text.h"
#include "support/temp_home.h"

namespace orlenta::linux_platform {
namespace {
namespace fs = std::filesystem;

using orlenta::test::file_text;

// The desktop's default application for the type, once it is `expected` or after a bound.
// GIO learns of an entry file written after it first read the applications folder from a
// folder monitor on its own worker thread, so a default just set may show a moment later.
std::string default_handler_id(const char* type, const std::string& expected) {
  const auto read = [type]() -> std::string {
    GAppInfo* info = g_app_info_get_default_for_type(type, FALSE);
    if (!info) return "none";
    std::string id = g_app_info_get_id(info) ? g_app_info_get_id(info) : "no id";
    g_object_unref(info);
    return id;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string id = read();
  while (id != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    id = read();
  }
  return id;
}

// GIO keeps the user's folders once read, so each case runs in a fresh process whose
// folders point into a throwaway home from the start; it passes when `check` holds.
void expect_in_fresh_process(const std::function<bool(const test::TempHome&)>& check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = false;
        {
          test::TempHome home;
          ok = check(home);
        }
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LinuxWorkspace, AnswersWhatThisPlatformOffers) {
  LinuxWorkspace workspace;
  EXPECT_TRUE(workspace.can_handle_url_schemes());
  EXPECT_TRUE(workspace.has_per_account_data_stores());
  EXPECT_TRUE(workspace.downloads_dir().is_absolute());
}

// A stand-in executable that records the arguments it is started with.
fs::path recording_program(const fs::path& exe, const fs::path& record) {
  fs::create_directories(exe.parent_path());
  std::ofstream(exe) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << "'\n";
  fs::permissions(exe, fs::perms::owner_all);
  return exe;
}

// The Exec line's program, the way xdg-open's own fallback reads it: up to the first blank.
std::string exec_program(const std::string& entry) {
  const auto at = entry.find("\nExec=");
  if (at == std::string::npos) return "";
  const auto start = at + 6;
  return entry.substr(start, entry.find_first_of(" \n", start) - start);
}

// Installed under a folder with a space, the app is started through a launcher in the data
// folder, which hands every argument on unchanged.
TEST(LinuxWorkspaceFresh, DefaultSchemeHandlerEntryIsWrittenAndMadeDefault) {
  expect_in_fresh_process([](const test::TempHome& home) {
    bool ok = true;
    test::use_private_session_bus();
    const fs::path record = home.root() / "args.txt";
    const fs::path exe = recording_program(home.root() / "Orlenta Archive/bin/orlenta-archive", record);
    LinuxWorkspace workspace(exe);
    for (const char* scheme : {"whatsapp", "whatsapp-consumer", "whatsapp-smb"}) {
      const auto error = workspace.set_default_scheme_handler(scheme);
      if (error) std::fprintf(stderr, "error for %s: %s\n", scheme, error->c_str());
      ok = ok && !error;
    }
    const auto entry = home.root() / ".local/share/applications/orlenta-archive.desktop";
    const auto launcher = home.data_dir() / "launcher/orlenta-archive";
    const std::string text = file_text(entry);
    std::fprintf(stderr, "entry:\n%s", text.c_str());
    ok = ok && text.find("\nExec=" + launcher.string() + " %u\n") != std::string::npos &&
         text.find("MimeType=x-scheme-handler/whatsapp;x-scheme-handler/whatsapp-consumer;"
                   "x-scheme-handler/whatsapp-smb;\n") != std::string::npos;
    ok = ok && (fs::status(launcher).permissions() & fs::perms::all) == fs::perms::owner_all &&
         (fs::status(launcher.parent_path()).permissions() & fs::perms::all) == fs::perms::owner_all;
    for (const char* type : {"x-scheme-handler/whatsapp", "x-scheme-handler/whatsapp-consumer",
                             "x-scheme-handler/whatsapp-smb"}) {
      const std::string id = default_handler_id(type, "orlenta-archive.desktop");
      std::fprintf(stderr, "default for %s: %s\n", type, id.c_str());
      ok = ok && id == "orlenta-archive.desktop";
    }
    // The launcher starts the executable with the link as it was given.
    const std::string link = "whatsapp://send?phone=1&text=it's $HOME `x`";
    const std::string command = "'" + launcher.string() + "' \"$0\"";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), link.c_str(), nullptr};
    int status = -1;
    ok = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr) && ok;
    std::fprintf(stderr, "recorded: %s", file_text(record).c_str());
    ok = ok && status == 0 && file_text(record) == link + "\n";
    // Asking again changes nothing and succeeds.
    const auto mimeapps = home.root() / ".config/mimeapps.list";
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& file : {mimeapps, entry, launcher}) fs::last_write_time(file, old_time);
    ok = ok && !workspace.set_default_scheme_handler("whatsapp");
    for (const auto& file : {mimeapps, entry, launcher}) ok = ok && fs::last_write_time(file) == old_time;
    return ok;
  });
}

// What the entry starts when the executable's path is plain, and the answer when neither it
// nor the data folder's is (nothing is registered then).
TEST(LinuxWorkspaceFresh, HandlerEntryStartsOnlyWhatTheOpenerCanStart) {
  struct Case {
    const char* install;  // the executable's folder under the home's parent
    const char* home;     // the home's folder under that parent
    bool registered;
  };
  for (const Case& c : {Case{"plain/bin", "home", true}, Case{"Orlenta Archive/bin", "my home", false}}) {
    SCOPED_TRACE(c.install);
    expect_in_fresh_process([&c](const test::TempHome& scratch) {
      test::use_private_session_bus();
      const fs::path home = scratch.root() / c.home;
      fs::create_directories(home);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
      const fs::path exe = recording_program(scratch.root() / c.install / "orlenta-archive", scratch.root() / "args");
      const auto error = LinuxWorkspace(exe).set_default_scheme_handler("whatsapp");
      const auto entry = home / ".local/share/applications/orlenta-archive.desktop";
      const auto launcher_folder = home / ".local/share/com.tovan.orlentaarchive/launcher";
      std::fprintf(stderr, "error: %s\nentry:\n%s", error.value_or("none").c_str(), file_text(entry).c_str());
      if (!c.registered) {
        return error == "links cannot start the app from " + exe.string() +
                            ": move it to a folder whose path has no spaces or special characters" &&
               !fs::exists(entry) && !fs::exists(launcher_folder) &&
               default_handler_id("x-scheme-handler/whatsapp", "none") == "none";
      }
      return !error && exec_program(file_text(entry)) == exe.string() && !fs::exists(launcher_folder) &&
             default_handler_id("x-scheme-handler/whatsapp", "orlenta-archive.desktop") ==
                 "orlenta-archive.desktop";
    });
  }
}

// An install folder's name is data: whatever it holds, the handler entry parses with one
// Exec that starts our program, and opening a link through it runs nothing else.
TEST(LinuxWorkspaceFresh, HandlerEntryCarriesAnyInstallFolderAsAPath) {
  for (const auto& folder : test::hostile_folders()) {
    SCOPED_TRACE(folder.what);
    expect_in_fresh_process([&folder](const test::TempHome& home) {
      test::use_private_session_bus();
      const fs::path record = home.root() / "args.txt";
      const fs::path exe = home.root() / folder.name / "bin/orlenta-archive";
      test::write_recording_program(exe, record);
      const auto error = LinuxWorkspace(exe).set_default_scheme_handler("whatsapp");
      const auto entry = home.root() / ".local/share/applications/orlenta-archive.desktop";
      const auto launcher = home.data_dir() / "launcher/orlenta-archive";
      const std::string problem = test::entry_problem(entry, launcher);
      std::fprintf(stderr, "error: %s\nproblem: %s\n", error.value_or("none").c_str(), problem.c_str());
      if (error || !problem.empty()) return false;

      const fs::path run = home.root() / "run";
      fs::create_directories(run);
      const std::string link = "whatsapp://send?phone=1&text=hi";
      if (!test::launch_entry(entry, link, run)) return false;
      const std::string recorded = test::wait_for_text(record, link + "\n");
      const auto planted = test::planted_files(run);
      std::fprintf(stderr, "recorded: %s; planted: %zu\n", recorded.c_str(), planted.size());
      return recorded == link + "\n" && planted.empty();
    });
  }
}

TEST(LinuxWorkspaceFresh, DownloadsFolderFollowsTheUserDirsFile) {
  expect_in_fresh_process([](const test::TempHome& home) {
    fs::create_directories(home.root() / ".config");
    std::ofstream(home.root() / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
    LinuxWorkspace workspace;
    const fs::path dir = workspace.downloads_dir();
    std::fprintf(stderr, "downloads: %s\n", dir.c_str());
    return dir == home.root() / "Incoming";
  });
}

TEST(LinuxWorkspaceFresh, DownloadsFolderDefaultsToHomeDownloads) {
  expect_in_fresh_process([](const test::TempHome& home) {
    LinuxWorkspace workspace;
    const fs::path dir = workspace.downloads_dir();
    std::fprintf(stderr, "downloads: %s\n", dir.c_str());
    return dir == home.root() / "Downloads";
  });
}

// A stand-in file manager on the session bus records what it was asked to show.
TEST(LinuxWorkspaceFileManager, RevealAsksTheFileManagerToShowTheFile) {
  test::use_private_session_bus();
  test::ChildProcess file_manager(
      {test::python_with_gi(), "-c",
       "import gi\n"
       "from gi.repository import Gio, GLib\n"
       "xml = '<node><interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
       "<arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
       "</interface></node>'\n"
       "def call(conn, sender, path, iface, method, params, inv):\n"
       "    print(' '.join(params.unpack()[0]), flush=True); inv.return_value(None)\n"
       "bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)\n"
       "bus.register_object('/org/freedesktop/FileManager1', "
       "Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0], call, None, None)\n"
       "Gio.bus_own_name_on_connection(bus, 'org.freedesktop.FileManager1', 0, None, None)\n"
       "GLib.MainLoop().run()\n"},
      G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  ASSERT_TRUE(test::wait_until([] { return test::name_has_owner("org.freedesktop.FileManager1"); }));
  LinuxWorkspace workspace;
  EXPECT_TRUE(workspace.reveal_file("/tmp/Downloads/photo (1).jpg"));
  EXPECT_EQ(file_manager.read_line(), "file:///tmp/Downloads/photo%20(1).jpg");
}

}  // namespace
}  // namespace orlenta::linux_platform
