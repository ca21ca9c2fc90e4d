#include "platform/linux/linux_workspace.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "session_services.h"
#include "support/file_text.h"
#include "support/temp_home.h"

namespace orlenta::linux_platform {
namespace {
namespace fs = std::filesystem;

using orlenta::test::file_text;

std::string default_handler_id(const char* type) {
  GAppInfo* info = g_app_info_get_default_for_type(type, FALSE);
  if (!info) return "none";
  std::string id = g_app_info_get_id(info) ? g_app_info_get_id(info) : "no id";
  g_object_unref(info);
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

TEST(LinuxWorkspaceFresh, DefaultSchemeHandlerEntryIsWrittenAndMadeDefault) {
  expect_in_fresh_process([](const test::TempHome& home) {
    bool ok = true;
    test::use_private_session_bus();
    // GIO accepts an entry only when its program exists.
    const fs::path exe = home.root() / "Orlenta Archive/bin/orlenta-archive";
    fs::create_directories(exe.parent_path());
    std::ofstream(exe) << "#!/bin/sh\n";
    fs::permissions(exe, fs::perms::owner_all);
    LinuxWorkspace workspace(exe);
    for (const char* scheme : {"whatsapp", "whatsapp-consumer", "whatsapp-smb"}) {
      const auto error = workspace.set_default_scheme_handler(scheme);
      if (error) std::fprintf(stderr, "error for %s: %s\n", scheme, error->c_str());
      ok = ok && !error;
    }
    const auto entry = home.root() / ".local/share/applications/orlenta-archive.desktop";
    const std::string text = file_text(entry);
    std::fprintf(stderr, "entry:\n%s", text.c_str());
    ok = ok && text.find("Exec=\"" + exe.string() + "\" %u\n") != std::string::npos &&
         text.find("MimeType=x-scheme-handler/whatsapp;x-scheme-handler/whatsapp-consumer;"
                   "x-scheme-handler/whatsapp-smb;\n") != std::string::npos;
    for (const char* type : {"x-scheme-handler/whatsapp", "x-scheme-handler/whatsapp-consumer",
                             "x-scheme-handler/whatsapp-smb"}) {
      const std::string id = default_handler_id(type);
      std::fprintf(stderr, "default for %s: %s\n", type, id.c_str());
      ok = ok && id == "orlenta-archive.desktop";
    }
    std::fprintf(stderr, "mimeapps:\n%s", file_text(home.root() / ".config/mimeapps.list").c_str());
    // Asking again changes nothing and succeeds.
    const auto mimeapps = home.root() / ".config/mimeapps.list";
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(mimeapps, old_time);
    fs::last_write_time(entry, old_time);
    ok = ok && !workspace.set_default_scheme_handler("whatsapp");
    ok = ok && fs::last_write_time(mimeapps) == old_time && fs::last_write_time(entry) == old_time;
    return ok;
  });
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
