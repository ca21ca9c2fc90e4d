/*
 * Carries out the Linux side of platform::Workspace through GIO and the session D-Bus. Helpers in
 * the anonymous namespace each wrap a GLib call, drop any GError, and report only success or an
 * optional value. set_default_scheme_handler chains them. It picks the program to start (the
 * executable or a launcher script), writes a desktop entry under the user's applications folder
 * only when its text changed, and makes that entry the scheme's default. It returns none on
 * success and a message otherwise.
 */
#include "linux/linux_workspace.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdlib>
#include <memory>

#include "linux/handler_launcher.h"
#include "util/desktop_entry.h"
#include "util/paths.h"
#include "util/read_file.h"

namespace orlenta::linux_platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kDesktopId = "orlenta-archive.desktop";
constexpr int kFileManagerTimeoutMs = 5000;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

bool launch_uri(const std::string& uri) {
  GError* error = nullptr;
  // Returns false when no application handles the URI's scheme or the launch fails; the error text
  // is discarded.
  const bool ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  g_clear_error(&error);
  return ok;
}

std::optional<std::string> file_uri(const fs::path& path) {
  GError* error = nullptr;
  // A relative path gives no URI and so none; the GLib-allocated result is copied and then freed.
  char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  g_clear_error(&error);
  if (!uri) return std::nullopt;
  std::string out(uri);
  g_free(uri);
  return out;
}

bool show_in_file_manager(const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  const char* uris[] = {uri.c_str(), nullptr};
  // ShowItems takes the URI array and a startup id, left empty here. A missing file-manager
  // service, or no answer within kFileManagerTimeoutMs, yields no reply and false.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  g_clear_error(&error);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

// The program an application entry starts: the first word of its command line, unquoted
// (GIO's own executable getter splits a quoted path at its first space).
std::optional<fs::path> program_of(GAppInfo* info) {
  const char* command = g_app_info_get_commandline(info);
  if (!command) return std::nullopt;
  gchar** argv = nullptr;
  // An empty command line or unbalanced quotes make parsing fail. Example: "/opt/my app/run" %u
  // gives /opt/my app/run.
  if (!g_shell_parse_argv(command, nullptr, &argv, nullptr)) return std::nullopt;
  std::optional<fs::path> program;
  if (argv[0]) program = argv[0];
  g_strfreev(argv);
  return program;
}

// Whether the desktop's default for the type already starts this very executable,
// whatever entry names it.
bool opens_in(const std::string& content_type, const fs::path& exe) {
  GAppInfo* current = g_app_info_get_default_for_type(content_type.c_str(), FALSE);
  if (!current) return false;
  const auto program = program_of(current);
  g_object_unref(current);
  std::error_code ec;
  // A relative program never matches. When either path cannot be resolved, fs::equivalent gives
  // false and sets ec instead of throwing.
  return program && program->is_absolute() && fs::equivalent(*program, exe, ec);
}

}  // namespace

LinuxWorkspace::LinuxWorkspace(std::optional<fs::path> executable)
    : executable_(std::move(executable)) {}

bool LinuxWorkspace::open_url(const std::string& url) { return launch_uri(url); }

bool LinuxWorkspace::reveal_file(const fs::path& file) {
  const auto uri = file_uri(file);
  // With no file-manager service, or a path that gives no URI, the parent folder is opened instead
  // and the file is not selected.
  if (uri && show_in_file_manager(*uri)) return true;
  const auto folder = file_uri(file.parent_path());
  return folder && launch_uri(*folder);
}

fs::path LinuxWorkspace::downloads_dir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir)
    return dir;
  // Example: with no XDG download folder and HOME=/home/a, this gives /home/a/Downloads. An unset
  // or empty HOME falls through to g_get_home_dir.
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / "Downloads";
  return fs::path(g_get_home_dir()) / "Downloads";
}

std::optional<fs::path> LinuxWorkspace::handler_entry_path() {
  const auto data = app_data_dir();  // $XDG_DATA_HOME/<bundle id>: its parent is the data home
  if (!data) return std::nullopt;
  // Example: a data folder /home/a/.local/share/<id> gives
  // /home/a/.local/share/applications/orlenta-archive.desktop.
  return data->parent_path() / "applications" / kDesktopId;
}

std::optional<std::string> LinuxWorkspace::set_default_scheme_handler(const std::string& scheme) {
  const auto path = handler_entry_path();
  if (!path) return "the home folder is unknown";
  // An executable given to the constructor wins over the one found at run time.
  const auto exe = executable_ ? executable_ : executable_path();
  if (!exe) return "the path of the running executable is unknown";

  // The entry starts the executable itself, or a launcher when links opened without a
  // desktop environment could not start the executable's path.
  fs::path program = *exe;
  std::optional<std::string> launcher;
  // When the opener cannot start the executable's path, the launcher at handler_launcher_path
  // starts it instead. The launcher's own path must pass the same test.
  if (!opener_can_start(*exe)) {
    const auto at = handler_launcher_path();
    if (!at || !opener_can_start(*at))
      return "links cannot start the app from " + exe->string() +
             ": move it to a folder whose path has no spaces or special characters";
    program = *at;
    launcher = handler_launcher_script(*exe);
  }

  const std::string content_type = "x-scheme-handler/" + scheme;
  // If the entry is already the default and any launcher file matches its script, nothing is
  // written and the default is not set again.
  if (opens_in(content_type, program) && (!launcher || read_whole_file(program) == *launcher))
    return std::nullopt;
  if (launcher) {
    if (auto error = write_handler_launcher(program, *launcher)) return error;
  }

  DesktopEntry entry = app_desktop_entry(*exe, "%u");
  entry.executable = program;
  entry.mime_types = {"x-scheme-handler/whatsapp", "x-scheme-handler/whatsapp-consumer",
                      "x-scheme-handler/whatsapp-smb"};
  entry.no_display = true;
  const auto text = render_desktop_entry(entry);
  if (!text) return unwritable_entry_error(program);
  // Writes the entry only when its text differs, so repeated calls leave the file untouched.
  if (read_whole_file(*path) != *text) {
    if (auto error = write_desktop_entry(*path, *text)) return error;
  }

  // Loaded from the file just written: GIO's index of application folders may not have
  // seen it yet. The entry's file name is its desktop id.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path->c_str());
  if (!info) return "the handler entry " + path->string() + " could not be read";
  GError* error = nullptr;
  const bool ok = g_app_info_set_as_default_for_type(G_APP_INFO(info), content_type.c_str(), &error);
  g_object_unref(info);
  if (!ok) {
    std::string message = error ? error->message : "the default handler could not be set";
    g_clear_error(&error);
    return message;
  }
  return std::nullopt;
}

}  // namespace orlenta::linux_platform
