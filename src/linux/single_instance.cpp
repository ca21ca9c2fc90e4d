#include "linux/single_instance.h"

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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "archive/crypto.h"
#include "linux/launch_arguments.h"
#include "util/paths.h"

namespace orlenta::linux_platform {
namespace {

constexpr std::size_t kMaxLaunchMessage = 1 << 20;

constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un{}.sun_path) - 1;

bool fill_address(const std::string& address, sockaddr_un& addr, socklen_t& len) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (address.empty() || address[0] == '\0' || address.size() > kMaxSocketPath) return false;
  std::memcpy(addr.sun_path, address.data(), address.size());
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() + 1);
  return true;
}

// A folder only this user may enter: its own, with no rights for anyone else.
bool is_private_folder(const std::filesystem::path& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

bool is_link(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Where sockets of data folders with long paths live: the session's runtime folder, or
// else a folder of this user's own under /tmp.
std::filesystem::path short_socket_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (is_private_folder(runtime)) return runtime;
  }
  const std::filesystem::path own = "/tmp/orlenta-archive-" + std::to_string(::getuid());
  ::mkdir(own.c_str(), 0700);
  // Anyone may create names in /tmp: one planted there as a link is not ours.
  return is_link(own) ? std::filesystem::path() : own;
}

// Only this user's own processes may hand over a launch.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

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

std::string SingleInstance::socket_address(const std::filesystem::path& folder) {
  std::string path = (folder / ".instance.sock").string();
  if (path.size() <= kMaxSocketPath) return path;
  // Too long for a socket address: a short name derived from the folder, in a private folder.
  const std::string name = archive_crypto::to_hex(archive_crypto::sha256(folder.string())).substr(0, 32);
  return (short_socket_folder() / (name + ".sock")).string();
}

SingleInstance::SingleInstance(int lock_fd, int socket_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), socket_fd_(socket_fd), socket_path_(std::move(socket_path)) {}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& folder) {
  std::error_code ec;
  ensure_private_dir(folder, ec);
  int lock_fd = ::open((folder / ".instance.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd < 0) throw std::runtime_error("single instance: cannot open the lock file: " + std::string(std::strerror(errno)));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    return nullptr;
  }
  const std::string address = socket_address(folder);
  // The address itself checks no rights: its folder must keep other users out.
  const std::filesystem::path socket_folder = std::filesystem::path(address).parent_path();
  if (!is_private_folder(socket_folder)) {
    ::close(lock_fd);
    throw std::runtime_error("single instance: other users may enter " + socket_folder.string());
  }
  ::unlink(address.c_str());  // left by an instance that crashed
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  socklen_t len = 0;
  if (fd < 0 || !fill_address(address, addr, len) ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0) {
    std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::close(lock_fd);
    throw std::runtime_error("single instance: cannot listen: " + why);
  }
  ::chmod(address.c_str(), 0600);
  return std::unique_ptr<SingleInstance>(new SingleInstance(lock_fd, fd, address));
}

bool SingleInstance::forward(const std::filesystem::path& folder, const std::string& cwd,
                             const std::vector<std::string>& args) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = 0;
  bool ok = fill_address(socket_address(folder), addr, len) &&
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && peer_is_this_user(fd) &&
            write_all(fd, encode_launch(cwd, args));
  if (ok) {
    // Wait for the running instance to close its end (the launch was read whole), but
    // not forever if it hangs: the launch is in its socket either way.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::shutdown(fd, SHUT_WR);
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
  }
  ::close(fd);
  return ok;
}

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
    if (stopping_ || (fds[1].revents & POLLIN)) return;
    int client = ::accept4(socket_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (!peer_is_this_user(client)) {
      ::close(client);
      continue;
    }
    timeval timeout{2, 0};  // a launch that stalls must not block the next one
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string message;
    char buffer[4096];
    bool complete = false;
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
    if (complete && decode_launch(message, cwd, args) && handler_) handler_(std::move(args), std::move(cwd));
  }
}

}  // namespace orlenta::linux_platform
