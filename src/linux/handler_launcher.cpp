/*
 * Prepares a small shell script that execs the program with all its arguments, kept under the app
 * data folder, rewrites it only when its content differs, then gives it owner-only permissions.
 */
#include "linux/handler_launcher.h"

#include <glib.h>

#include <exception>

#include "util/atomic_file.h"
#include "util/desktop_entry.h"
#include "util/paths.h"
#include "util/read_file.h"

namespace orlenta::linux_platform {
namespace fs = std::filesystem;

// True only for an absolute path that quoting leaves unchanged, so it can stand unquoted on an
// Exec line.
bool opener_can_start(const fs::path& path) {
  // A path the Exec line carries unquoted is one the fallback takes as it is.
  return path.is_absolute() && quote_exec_argument(path.string()) == path.string();
}

std::optional<fs::path> handler_launcher_path() {
  const auto data = app_data_dir();
  if (!data) return std::nullopt;
  return *data / "launcher" / "orlenta-archive";
}

std::string handler_launcher_script(const fs::path& executable) {
  g_autofree gchar* quoted = g_shell_quote(executable.c_str());
  return "#!/bin/sh\nexec " + std::string(quoted) + " \"$@\"\n";
}

std::optional<std::string> write_handler_launcher(const fs::path& path, const std::string& script) {
  try {
    ensure_private_dir(path.parent_path());
    if (read_whole_file(path) != script) write_file_atomically(path, script);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace | fs::perm_options::nofollow);
  } catch (const std::exception& e) {
    // A failure to make the folder, write the script or set its permissions comes back as its
    // message; nullopt means success.
    return e.what();
  }
  return std::nullopt;
}

}  // namespace orlenta::linux_platform
