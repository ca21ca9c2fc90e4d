#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orlenta::linux_platform {

// One running instance per data folder: a lock file held for the process's life, and a
// Unix-domain socket on which later launches hand over their arguments.
class SingleInstance {
 public:
  using LaunchHandler = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // Takes the lock and opens the socket; none when another instance holds the lock.
  static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& folder);
  // Sends a launch to the running instance; false when none answered.
  static bool forward(const std::filesystem::path& folder, const std::string& cwd,
                      const std::vector<std::string>& args);
  // Claims the folder, or forwards the launch to its holder, retrying until `timeout`
  // while the holder is still starting. Answers the claim, or none once forwarded.
  // Throws std::runtime_error when neither happened in time.
  static std::unique_ptr<SingleInstance> claim_or_forward(const std::filesystem::path& folder,
                                                          const std::string& cwd,
                                                          const std::vector<std::string>& args,
                                                          std::chrono::milliseconds timeout);

  ~SingleInstance();
  // Accepts launches on a thread of its own; `handler` runs on that thread.
  void listen(LaunchHandler handler);

  static std::string socket_address(const std::filesystem::path& folder);

 private:
  SingleInstance(int lock_fd, int socket_fd, std::filesystem::path socket_path);
  void accept_loop();

  int lock_fd_;
  int socket_fd_;
  int wake_fd_ = -1;  // wakes the accept loop to stop
  std::filesystem::path socket_path_;
  LaunchHandler handler_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace orlenta::linux_platform
