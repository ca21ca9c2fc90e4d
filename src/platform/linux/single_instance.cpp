/*
 * Keeps one running instance per folder. claim takes an exclusive flock on .instance.lock and
 * listens on a Unix socket beside it; a later launch that finds the lock held connects through
 * forward and writes its working folder and arguments. claim_or_forward retries both steps until a
 * deadline, which covers a holder that has the lock but is not listening yet. After listen, a
 * background thread accepts one connection at a time, reads each launch until the sender closes,
 * decodes it and hands it to the handler. The destructor wakes that thread through an eventfd,
 * joins it, then closes the socket, removes its file and releases the lock.
 */
#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/linux/launch_arguments.h"

namespace orlenta::linux_platform {
namespace {

// Upper bound in bytes on one launch message; once the buffer grows past it the read stops, and
// the message counts as incomplete and is dropped.
constexpr std::size_t kMaxLaunchMessage = 1 << 20;

// The length covers the terminating NUL only for a filesystem path: "/tmp/x" gives offset + 6 + 1.
// A name starting with NUL is abstract, and every byte counted is part of the name, so it gets no
// extra byte.
bool fill_address(const std::string& address, sockaddr_un& addr, socklen_t& len) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (address.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, address.data(), address.size());
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                               (address[0] == '\0' ? 0 : 1));
  return true;
}

// MSG_NOSIGNAL turns a peer that closed early into an error instead of SIGPIPE; partial sends
// loop, EINTR retries, and a zero-byte send counts as failure.
bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Both claim and forward call this, so they agree on the address for a folder; the hashed fallback
// gives the same abstract name for the same folder string.
std::string SingleInstance::socket_address(const std::filesystem::path& folder) {
  std::string path = (folder / ".instance.sock").string();
  if (path.size() < sizeof(sockaddr_un{}.sun_path)) return path;
  // Too long for a socket path: a name in the abstract namespace, derived from the folder.
  return std::string(1, '\0') + "orlenta-archive-" +
         std::to_string(std::hash<std::string>{}(folder.string()));
}

SingleInstance::SingleInstance(int lock_fd, int socket_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), socket_fd_(socket_fd), socket_path_(std::move(socket_path)) {}

// Returns null when another process holds the lock; throws when the lock file cannot be opened or
// the socket cannot listen. A failed create_directories is ignored and surfaces at open.
std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  int lock_fd = ::open((folder / ".instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) throw std::runtime_error("single instance: cannot open the lock file: " + std::string(std::strerror(errno)));
  // LOCK_NB makes a held lock fail at once instead of waiting, which is how a second launch learns
  // another instance is running.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    return nullptr;
  }
  const std::string address = socket_address(folder);
  // Only the lock holder reaches here, so a socket file still present belongs to a process that is
  // gone; without the unlink, bind would fail with the address in use.
  if (address[0] != '\0') ::unlink(address.c_str());  // left by an instance that crashed
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  socklen_t len = 0;
  if (fd < 0 || !fill_address(address, addr, len) ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0) {
    // errno is captured before close, which may overwrite it.
    std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::close(lock_fd);
    throw std::runtime_error("single instance: cannot listen: " + why);
  }
  // An abstract name has no file to chmod.
  if (address[0] != '\0') ::chmod(address.c_str(), 0600);
  // socket_path_ stays empty for an abstract name, so the destructor unlinks nothing for it.
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(lock_fd, fd, address[0] != '\0' ? std::filesystem::path(address) : std::filesystem::path()));
}

// True only when connect and the whole write succeeded; the drain that follows does not change the
// answer.
bool SingleInstance::forward(const std::filesystem::path& folder, const std::string& cwd,
                             const std::vector<std::string>& args) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = 0;
  bool ok = fill_address(socket_address(folder), addr, len) &&
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
            write_all(fd, encode_launch(cwd, args));
  if (ok) {
    // Wait for the running instance to close its end (the launch was read whole), but
    // not forever if it hangs: the launch is in its socket either way.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::shutdown(fd, SHUT_WR);
    // The half-close above is what makes the listener's recv return zero and mark the launch
    // complete; this loop then ends on the listener's close, an error, or the five-second timeout.
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
  }
  ::close(fd);
  return ok;
}

// Null means the launch went to the running instance. The deadline is checked only after a failed
// round, so at least one claim and one forward are always tried.
std::unique_ptr<SingleInstance> SingleInstance::claim_or_forward(
    const std::filesystem::path& folder, const std::string& cwd,
    const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto claimed = claim(folder)) return claimed;
    if (forward(folder, cwd, args)) return nullptr;
    // The holder has the lock but is not listening yet (or is just exiting).
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("single instance: the running instance does not answer");
    ::poll(nullptr, 0, 50);
  }
}

// stopping_ is set before the wake so the loop's check after poll ends it; the thread is joined
// before the descriptors it polls are closed.
SingleInstance::~SingleInstance() {
  stopping_ = true;
  if (wake_fd_ >= 0) {
    uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (wake_fd_ >= 0) {
    ::close(wake_fd_);
    wake_fd_ = -1;
  }
  ::close(socket_fd_);
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  ::close(lock_fd_);
}

// The handler runs on the accept thread, not on the main thread.
void SingleInstance::listen(LaunchHandler handler) {
  handler_ = std::move(handler);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { accept_loop(); });
}

void SingleInstance::accept_loop() {
  while (!stopping_) {
    pollfd fds[2] = {{socket_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A wake ends the loop even when a connection is also pending.
    if (stopping_ || (fds[1].revents & POLLIN)) return;
    int client = ::accept4(socket_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    timeval timeout{2, 0};  // a launch that stalls must not block the next one
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string message;
    char buffer[4096];
    bool complete = false;
    // Reads until end of stream (complete), an error or the receive timeout (dropped), or past the
    // size limit (dropped).
    while (message.size() <= kMaxLaunchMessage) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) complete = true;
      if (n <= 0) break;
      message.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(client);
    std::string cwd;
    std::vector<std::string> args;
    // A message that fails to decode is dropped without notice; a slow handler delays the next
    // accept.
    if (complete && decode_launch(message, cwd, args) && handler_) handler_(std::move(args), std::move(cwd));
  }
}

}  // namespace orlenta::linux_platform
