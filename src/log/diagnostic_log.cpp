#include "log/diagnostic_log.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "util/paths.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

// Serialises every open-write-close of the log so lines never interleave.
std::mutex& log_mutex() {
  static std::mutex mutex;
  return mutex;
}

long long seconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : secs;
}

void write_whole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a lost line is not an error anyone hears of
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<fs::path> log_file_path() {
  fs::path base;
  // XDG_DATA_HOME is taken as it is, even when empty.
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME")) {
    base = fs::path(home) / ".local/share";
  } else {
    return std::nullopt;
  }
  // The application's own folder closes to others too, not only the log folder in it.
  const fs::path own = base / "Orlenta Archive";
  const fs::path folder = own / "logs";
  std::error_code ec;
  ensure_private_dir(own, ec);
  if (!ec) ensure_private_dir(folder, ec);
  if (ec) return std::nullopt;
  return folder / "orlenta-archive.log";
}

void append_log_line(const std::string& message) {
  const auto path = log_file_path();
  if (!path) return;
  // Appended: GCC 12 takes `"[" + std::to_string(…)` for an overlapping copy (-Wrestrict).
  const std::string line = std::string("[").append(std::to_string(seconds_since_epoch())) + "] " + message + "\n";
  std::lock_guard guard(log_mutex());
  const int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_whole(fd, line);
  ::close(fd);
}

void reset_log() {
  const auto path = log_file_path();
  if (!path) return;
  std::lock_guard guard(log_mutex());
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);  // a log left by an older run may be open to others
  ::close(fd);
}

}  // namespace orlenta
