/*
 * Installs the browser companion at start-up. The extension's files are copied from the install
 * tree into a private folder under the app's data folder, and then the browser's native-messaging
 * host manifest naming the executable is written. Each file is rewritten only when its bytes
 * differ, through a temporary file and a rename, so an unchanged install writes nothing.
 * install_companion stops at the first failure, and install_browser_companion logs it.
 */
#include "links/companion_install.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "core/app_bundle.h"
#include "links/companion_origin.h"
#include "log/diagnostic_log.h"
#include "util/atomic_file.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/read_file.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

constexpr std::array<const char*, 6> kCompanionFiles = {"manifest.json", "rules.json", "open.html",
                                                         "open.js",       "resolve.js", "cleanup.js"};
// install_companion skips any install tree whose leading path components match this folder's.
constexpr const char* kDiskImageFolder = "/Volumes/Cadrelle";

std::error_code last_error() { return {errno, std::generic_category()}; }


// Where the browser keeps its profile on this platform; none without HOME.
std::optional<fs::path> browser_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only when it is absolute; an empty or relative value falls back to
  // HOME/.config. Without HOME there is no folder, even when XDG_CONFIG_HOME is set.
  const fs::path base = config && *config == '/' ? fs::path(config) : fs::path(home) / ".config";
  return base / "google-chrome";
}

// Only this user reads the companion's files; folders made here are private too.
std::error_code make_private_folder(const fs::path& folder) {
  std::error_code ec;
  const bool made = fs::create_directories(folder, ec);
  if (ec) return ec;
  // Only the last folder gets owner-only access. Parents made along the way keep the default mode,
  // and an existing folder is left as it is.
  if (made) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return ec;
}

std::error_code write_new_file(const fs::path& path, std::string_view bytes) {
  // Whatever lies at the temporary name (a leftover, a planted link) is replaced, never
  // followed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
  const int fd = create_new_private_file(path);
  if (fd < 0) return last_error();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // Interrupted writes retry, and short writes continue from where remove_prefix left off.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const auto ec = last_error();
      ::close(fd);
      return ec;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // A close error is reported too, since a deferred write failure can surface there.
  if (::close(fd) != 0) return last_error();
  return {};
}

}  // namespace

bool is_on_installation_disk_image(const fs::path& bundle) {
  auto part = bundle.begin();
  // The constant's components are "/", "Volumes" and the folder name. A relative bundle path
  // already fails at "/".
  for (const auto& expected : fs::path(kDiskImageFolder)) {
    if (part == bundle.end() || *part != expected) return false;
    ++part;
  }
  return true;
}

std::error_code write_file_if_changed(const fs::path& path, std::string_view bytes) {
  // A missing or unreadable current file counts as changed.
  if (auto current = read_whole_file(path); current && *current == bytes) return {};
  fs::path temporary = path;
  // "rules.json" becomes "rules.<pid>.tmp", so two running processes never write the same
  // temporary.
  temporary.replace_extension(std::to_string(::getpid()) + ".tmp");
  if (auto ec = write_new_file(temporary, bytes)) return ec;
  // rename replaces the target in one step, so readers see either the old file or the new one,
  // never a partial one. If rename fails, the temporary stays behind.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return last_error();
  return {};
}

std::string companion_host_manifest(const fs::path& exe) {
  Json manifest;  // members in alphabetical order, as inserted
  manifest["allowed_origins"] = Json::array({std::string(kCompanionOrigin)});
  manifest["description"] = "Open WhatsApp links in Cadrelle";
  manifest["name"] = std::string(kCompanionHostName);
  manifest["path"] = exe.string();
  manifest["type"] = "stdio";
  // This dumps compact text with error handler replace, so invalid UTF-8 in the executable path is
  // substituted instead of throwing.
  return manifest.dump(-1, ' ', false, Json::error_handler_t::replace);
}

CompanionInstall install_companion(const std::optional<fs::path>& exe) {
  // An unknown executable counts as a failure and is logged, unlike the skipped cases below.
  if (!exe) return CompanionInstall::Failed;
  const auto bundle = app_bundle_of_exe(*exe);
  if (!bundle || is_on_installation_disk_image(*bundle)) return CompanionInstall::Skipped;
  const auto browser = browser_folder();
  std::error_code ec;
  // An error while checking the browser folder counts as "not a directory", so the install is
  // skipped.
  if (!browser || !fs::is_directory(*browser, ec)) return CompanionInstall::Skipped;
  const auto data = app_data_dir();
  if (!data) return CompanionInstall::Skipped;

  const fs::path links = *data / "Chrome Links";
  if (make_private_folder(links)) return CompanionInstall::Failed;
  const fs::path source = *bundle / "share" / "orlenta-archive" / "resources" / "chrome-links";
  for (const char* name : kCompanionFiles) {
    auto bytes = read_whole_file(source / name);
    // The first missing or unwritable file stops the install, and files already written stay in
    // place.
    if (!bytes || write_file_if_changed(links / name, *bytes)) return CompanionInstall::Failed;
  }

  const fs::path hosts = *browser / "NativeMessagingHosts";
  if (make_private_folder(hosts)) return CompanionInstall::Failed;
  const fs::path manifest = hosts / (std::string(kCompanionHostName) + ".json");
  // The manifest comes last, so the host is registered only once every companion file is in place.
  if (write_file_if_changed(manifest, companion_host_manifest(*exe))) return CompanionInstall::Failed;
  return CompanionInstall::Installed;
}

void install_browser_companion() {
  if (install_companion(executable_path()) == CompanionInstall::Failed)
    append_log_line("links: could not register Chrome host");
}

}  // namespace orlenta
