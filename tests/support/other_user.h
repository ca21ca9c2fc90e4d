#pragma once
// Runs part of a test in a child process as an ordinary user, for whom folder modes bind
// (the suite runs as root, whom they do not). Run by an ordinary user, the child stays that
// user.
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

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

struct ChildEnd {
  std::string answer;  // what the body returned, or what it threw
  int signal = 0;      // the signal that ended the child, if one did
};

// `user`: another uid for the child (as root), e.g. one no other process has.
inline ChildEnd run_as_other_user(const std::function<std::string()>& body, uid_t user = kOtherUser) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {"no pipe", 0};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
                             ::setresuid(user, user, user) != 0))
      ::_exit(3);
    std::string answer;
    try {
      answer = body();
    } catch (const std::exception& e) {
      answer = std::string("threw: ") + e.what();
    }
    for (std::size_t at = 0; at < answer.size();) {
      const ssize_t n = ::write(pipe_fds[1], answer.data() + at, answer.size() - at);
      if (n <= 0) ::_exit(4);
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  ChildEnd end;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    end.answer.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return {"no child", 0};
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    end.answer += " (the child exited with " + std::to_string(WEXITSTATUS(status)) + ")";
  return end;
}

}  // namespace orlenta::test
