/*
 * Implements the native-messaging host. The process reads one length-prefixed JSON message from
 * standard input, picks out a web link of the service, runs the bundle's orlenta-archive program
 * with it, and writes a length-prefixed reply. serve_message chains read_message, link_of_message,
 * app_bundle_of_exe and hand_over_link, and the first none or false ends the chain.
 * run_native_messaging_host writes the reply whether or not the link was handled and returns 0.
 */
#include "app/host_mode.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app_bundle.h"
#include "links/whatsapp_link.h"
#include "util/json_nesting.h"
#include "util/paths.h"
#include "util/url.h"

extern char** environ;

namespace orlenta {
namespace fs = std::filesystem;

bool is_native_messaging_host_mode(int argc, char** argv) {
  // The argument is compared whole, so a prefix of the origin or extra text after it does not
  // select host mode.
  return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == kCompanionOrigin;
}

namespace host_mode {
namespace {

// Reads exactly `size` bytes; false on end of stream or error.
bool read_exactly(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  // read may return fewer bytes than asked, so the loop continues until all have arrived. EINTR
  // retries, while end of stream (0) or any other error fails.
  while (done < size) {
    ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> read_message(int fd) {
  std::uint32_t length = 0;
  // The prefix is read straight into a uint32_t, so its four bytes are taken in native byte order.
  if (!read_exactly(fd, reinterpret_cast<char*>(&length), sizeof length)) return std::nullopt;
  // The length is checked before the buffer is allocated, so a huge prefix never allocates; a zero
  // length yields an empty body.
  if (length > kMaxMessageBytes) return std::nullopt;
  std::string body(length, '\0');
  if (!read_exactly(fd, body.data(), length)) return std::nullopt;
  return body;
}

std::optional<std::string> link_of_message(std::string_view body) {
  // Strict parse: one value, white space around it only; bad UTF-8 is an error too.
  Json message = parse_json_or_discarded(body);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  auto url_member = message.find("url");
  if (url_member == message.end() || !url_member->is_string()) return std::nullopt;
  // The service check and the length limit apply to the parsed URL's serialized href, which is
  // also the text handed over, rather than to the raw string.
  auto url = Url::parse(url_member->get_ref<const std::string&>());
  if (!url || !is_whatsapp_web_link(*url)) return std::nullopt;
  if (url->href().size() > kMaxWhatsappLinkBytes) return std::nullopt;
  return url->href();
}

bool hand_over_link(const fs::path& bundle, const std::string& link) {
  const std::string program = (bundle / "bin" / "orlenta-archive").string();
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Standard input and output carry the browser's message channel, so the child gets /dev/null for
  // both; standard error is inherited.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Its own session: an application started from here must not belong to the browser's
  // process group, nor die with it.
  posix_spawnattr_t attributes;
  // Each failure path destroys whatever was initialised before it and returns false.
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // The link is passed as a single argv entry with no shell involved, so its characters need no
  // quoting.
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(link.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // The host waits for the child, retrying on EINTR, so the reply reports how orlenta-archive
  // exited.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool serve_message(int in_fd, const std::optional<fs::path>& exe) {
  auto body = read_message(in_fd);
  if (!body) return false;
  auto link = link_of_message(*body);
  // A message is consumed even when the executable path is unknown; the answer is then false.
  if (!link || !exe) return false;
  auto bundle = app_bundle_of_exe(*exe);
  if (!bundle) return false;
  return hand_over_link(*bundle, *link);
}

std::string reply_frame(bool handled) {
  std::string_view json = handled ? R"({"handled":true})" : R"({"handled":false})";
  auto length = static_cast<std::uint32_t>(json.size());
  // The four length bytes come first in native order, mirroring read_message: 16 for true, 17 for
  // false.
  std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
  frame += json;
  return frame;
}

void write_reply(int fd, bool handled) {
  std::string frame = reply_frame(handled);
  std::size_t done = 0;
  while (done < frame.size()) {
    ssize_t n = ::write(fd, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write or a non-EINTR error stops the write silently.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace host_mode

int run_native_messaging_host() {
  // The message is served before SIGPIPE is ignored, so only the reply write runs with the signal
  // ignored.
  bool handled = host_mode::serve_message(STDIN_FILENO, executable_path());
  // A browser that has gone away must not turn the reply into a signal death.
  std::signal(SIGPIPE, SIG_IGN);
  host_mode::write_reply(STDOUT_FILENO, handled);
  return 0;
}

}  // namespace orlenta
