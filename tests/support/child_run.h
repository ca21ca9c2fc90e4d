#pragma once
// Runs part of a test in a forked child, so that what it changes about its process (its
// user, its limits, its mounts) goes with it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace orlenta::test {

struct ChildEnd {
  std::string answer;  // what the body returned, or what it threw
  int signal = 0;      // the signal that ended the child, if one did
};

inline ChildEnd run_in_child(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {"no pipe", 0};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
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
