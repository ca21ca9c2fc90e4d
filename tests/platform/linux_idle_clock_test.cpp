/*
 * Checks the idle clock against the X display named by DISPLAY: a live display gives a finite,
 * non-negative number of seconds, and a display that cannot be reached gives no reading at all.
 */
#include "linux/linux_idle_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace orlenta::linux_platform {
namespace {

TEST(LinuxIdleClock, ReadsTheDisplaysIdleTimeInSeconds) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under a display";
  LinuxIdleClock clock;
  const auto first = clock.idle_seconds();
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::isfinite(*first));
  EXPECT_GE(*first, 0.0);
  EXPECT_TRUE(clock.idle_seconds());  // the kept connection answers again
}

TEST(LinuxIdleClock, NoDisplayIsUnknown) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  ::setenv("DISPLAY", ":9999", 1);
  LinuxIdleClock clock;
  EXPECT_EQ(clock.idle_seconds(), std::nullopt);
  // Puts DISPLAY back as it was, or unsets it when it was absent, so later tests see the original
  // display.
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);
  else ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace orlenta::linux_platform
