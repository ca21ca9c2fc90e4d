// The floor of streaming a dropped file: the same 49,152-byte reads into a pending buffer,
// cut into the same 8,388,606-byte parts and base64-encoded by the same encoder, with no
// page behind it. Prints the seconds taken and the peak resident memory in kilobytes.
//
//   file_drop_floor FILE
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "drops/drop_limits.h"
#include "util/base64.h"

int main(int argc, char** argv) {
  using namespace orlenta;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::string pending;
  pending.reserve(drops::kPartSize);
  std::size_t encoded = 0;  // kept, so the encoding cannot be optimised away
  for (;;) {
    const std::size_t held = pending.size();
    pending.resize(held + drops::kReadSize);
    const ssize_t n = ::read(fd, pending.data() + held, drops::kReadSize);
    if (n < 0) {
      std::fprintf(stderr, "read: %s\n", std::strerror(errno));
      return 1;
    }
    pending.resize(held + static_cast<std::size_t>(n));
    if (n == 0) break;
    if (pending.size() > drops::kPartSize) {
      encoded += encode_base64(std::string_view(pending).substr(0, drops::kPartSize)).size();
      pending.erase(0, drops::kPartSize);
    }
  }
  encoded += encode_base64(pending).size();
  ::close(fd);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%.6f %ld %zu\n", took.count(), usage.ru_maxrss, encoded);
  return 0;
}
