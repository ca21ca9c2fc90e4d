// libFuzzer target: the host mode's frame reader and message check on arbitrary standard input.
// Nothing is started: the executable path is withheld, so every message stops before the
// hand-over.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "app/host_mode.h"
#include "util/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlenta::host_mode;
  static const int fd = ::memfd_create("host-frame-fuzz", 0);
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  ::lseek(fd, 0, SEEK_SET);

  auto body = read_message(fd);
  if (body) {
    if (body->size() > kMaxMessageBytes) std::abort();
    if (auto link = link_of_message(*body)) {
      auto url = orlenta::Url::parse(*link);
      if (!url || url->href() != *link) std::abort();  // the link handed over is already normal
    }
  }
  if (serve_message(fd, std::nullopt)) std::abort();

  // The body alone, without framing, reaches the JSON and URL steps more often.
  (void)link_of_message(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
