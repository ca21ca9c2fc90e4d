#pragma once
// Runs part of a test in a child process as an ordinary user, for whom folder modes bind
// (the suite runs as root, whom they do not). Run by an ordinary user, the child stays that
// user.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/child_run.h"

namespace orlenta::test {

inline constexpr uid_t kOtherUser = 65534;  // nobody
inline constexpr gid_t kOtherGroup = 65534;  // nogroup

// Hands `tree` and everything in it to the user the child runs as, links as links.
inline void give_to_other_user(const std::filesystem::path& tree) {
  if (::geteuid() != 0) return;
  (void)::lchown(tree.c_str(), kOtherUser, kOtherGroup);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
    (void)::lchown(entry.path().c_str(), kOtherUser, kOtherGroup);
}

// In a child just forked: drops root for the other user, or ends the child when it cannot.
inline void become_other_user(uid_t user = kOtherUser) {
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
                           ::setresuid(user, user, user) != 0))
    ::_exit(3);
}

// `user`: another uid for the child (as root), e.g. one no other process has.
inline ChildEnd run_as_other_user(const std::function<std::string()>& body, uid_t user = kOtherUser) {
  return run_in_child([&] {
    become_other_user(user);
    return body();
  });
}

// A child that runs `body` as the other user while the test goes on, until it is stopped
// (killed). Made once `body` has called its `ready` argument; `started()` is false when the
// child ended or failed before that.
class OtherUserAlongside {
 public:
  explicit OtherUserAlongside(const std::function<void(const std::function<void()>& ready)>& body) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_fds[0]);
      become_other_user();
      body([&] { (void)!::write(pipe_fds[1], "r", 1); });
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    char byte = 0;
    started_ = pid_ > 0 && ::read(pipe_fds[0], &byte, 1) == 1;
    ::close(pipe_fds[0]);
  }
  ~OtherUserAlongside() { stop(); }
  OtherUserAlongside(const OtherUserAlongside&) = delete;
  OtherUserAlongside& operator=(const OtherUserAlongside&) = delete;

  bool started() const { return started_; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

}  // namespace orlenta::test
