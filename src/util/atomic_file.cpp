/*
 * Replaces whole files through a private temporary sibling. The steps are: create it exclusively,
 * write, fsync, close, then rename it over the target. On any failure the temporary is unlinked
 * and a filesystem_error carrying the first failing errno is thrown.
 */
#include "util/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "util/random_hex.h"

namespace orlenta {
namespace {

bool write_all(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked, so the loop resumes after each partial write and
  // retries after EINTR.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

[[noreturn]] void fail(const std::filesystem::path& path, int err) {
  throw std::filesystem::filesystem_error("write " + path.filename().string(), path,
                                          std::error_code(err, std::generic_category()));
}

}  // namespace

int create_new_private_file(const std::filesystem::path& path) {
  // O_EXCL with O_CREAT fails if anything exists at the path, and O_NOFOLLOW refuses a final
  // symbolic link.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           const ChunkWriter& writer) {
  std::filesystem::path tmp = path;
  // The random suffix keeps two writers of the same file from colliding on one temporary name.
  tmp += ".tmp-" + random_hex(8);
  int fd = create_new_private_file(tmp);
  if (fd < 0) fail(path, errno);

  bool ok = writer ? writer(fd, bytes) : write_all(fd, bytes);
  ok = ok && ::fsync(fd) == 0;
  // errno is saved before close can overwrite it, so a write or fsync error is the one reported.
  int err = errno;
  // A close error counts only if nothing failed before it.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    // EIO is used when errno was zero, so the thrown code never reads as success.
    fail(path, err ? err : EIO);
  }
}

}  // namespace orlenta
