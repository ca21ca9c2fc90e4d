/*
 * Checks that the app counts as unlocked until a locked LockState is set, after which
 * ensure_unlocked throws a CommandError reading "locked".
 */
#include "lock/lock_guard.h"
#include "lock/lock_state.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

using namespace orlenta;

TEST(LockGuard, UnlockedUntilALockStateIsRegistered) {
  test::AppFixture f;
  EXPECT_TRUE(is_unlocked(f.app));
  EXPECT_NO_THROW(ensure_unlocked(f.app));
  f.app.lock = std::make_unique<LockState>(false);
  EXPECT_FALSE(is_unlocked(f.app));
  try {
    ensure_unlocked(f.app);
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "locked");
  }
}
