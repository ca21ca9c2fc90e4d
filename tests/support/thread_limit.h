#pragma once
// Runs part of a test in a child process whose thread creation a process limit can refuse,
// as a desktop session's limit does. The limit counts every process and thread of a user:
// the child runs as a user of its own, so nothing else on the machine counts against it.
#include <sys/resource.h>
#include <unistd.h>

#include "support/other_user.h"

namespace orlenta::test {

// Threads the child's user may have, the child's own included; 0 lifts the limit.
inline void set_thread_limit(rlim_t threads) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NPROC, &limit);
  limit.rlim_cur = threads == 0 ? limit.rlim_max : threads;
  ::setrlimit(RLIMIT_NPROC, &limit);
}

inline ChildEnd run_in_child_with_thread_limit(const std::function<std::string()>& body) {
  if (::geteuid() == 0) {
    // A hard limit the child may raise its own soft limit back to.
    rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_NPROC, &limit);
  }
  return run_as_other_user(body, static_cast<uid_t>(61000 + ::getpid() % 4000));
}

}  // namespace orlenta::test
