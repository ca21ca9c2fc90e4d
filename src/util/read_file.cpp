/*
 * Reads a file through raw POSIX calls in 16 KiB chunks until end of file, retrying any read a
 * signal interrupted.
 */
#include "util/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orlenta {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved around close, which may change it, so the caller sees the read's own error.
      const int err = errno;
      ::close(fd);
      errno = err;
      return std::nullopt;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace orlenta
