/*
 * Opens the receipts database file in the app data folder, creating it owner-only first, and falls
 * back to an in-memory database when any step of that throws.
 */
#include "downloads/open_downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/app.h"
#include "downloads/downloads_state.h"
#include "log/diagnostic_log.h"
#include "util/paths.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

// Made owner-only before SQLite first opens it, so its contents are never readable by others.
void make_private_file(const fs::path& file) {
  // O_NOFOLLOW makes a link at that name fail here, so the fallback store is used instead of
  // writing through the link. fchmod also narrows a file that already existed with wider modes,
  // since the mode given to open applies only on creation.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw fs::filesystem_error("could not create the receipts database", file,
                                         std::error_code(errno, std::generic_category()));
  ::fchmod(fd, 0600);
  ::close(fd);
}

std::unique_ptr<Downloads> open_file_store() {
  const fs::path file = ensure_app_data_dir() / kReceiptsDatabaseFile;
  make_private_file(file);
  return init_downloads_store(sqlite::Connection::open(file.string()));
}

}  // namespace

void open_downloads(App& app) {
  std::unique_ptr<Downloads> downloads;
  try {
    downloads = open_file_store();
  } catch (const std::exception&) {
    append_log_line("downloads: using a session-only receipt store");
    downloads = init_downloads_store(sqlite::Connection::open(":memory:"));
  }
  if (!app.downloads) app.downloads = std::move(downloads);
}

}  // namespace orlenta
