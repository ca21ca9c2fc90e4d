#pragma once
// Mounts for a test, made in a forked child with a mount namespace of its own: they go with
// the child, so a failing test leaves nothing mounted on the machine. Needs root.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/child_run.h"

namespace orlenta::test {

// What the child answers when it cannot mount; the test skips with it.
inline constexpr const char* kCannotMount = "cannot mount: ";

// Runs `body` in a child after binding `shown` onto the folder `at` (the same file system,
// the same device number on both sides).
inline ChildEnd run_with_bind_mount(const std::filesystem::path& shown, const std::filesystem::path& at,
                                    const std::function<std::string()>& body) {
  return run_in_child([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(shown.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string(kCannotMount) + std::strerror(errno);
    return body();
  });
}

inline bool could_not_mount(const ChildEnd& end) { return end.answer.starts_with(kCannotMount); }

}  // namespace orlenta::test
