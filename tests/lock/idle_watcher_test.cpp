/*
 * Tests the idle lock. idle_lock_due decides from the config, the unlocked flag and the platform's
 * idle seconds whether to lock. idle_lock_pass reads the fake idle clock and, when a lock is due,
 * only posts it to the main-thread task queue. Draining that queue performs the lock, hiding the
 * account window and showing the lock window.
 */
#include "lock/idle_watcher.h"

#include <gtest/gtest.h>
#include <limits>

#include "lock/lock_guard.h"
#include "lock_commands_fixture.h"

using namespace orlenta;

TEST(IdleWatcher, Decision) {
  AppLockConfig on;
  on.enabled = true;
  on.password_phc = "$p";
  on.idle_secs = 60;
  AppLockConfig off_zero = on;
  off_zero.idle_secs = 0;
  AppLockConfig no_password = on;
  no_password.password_phc.reset();
  AppLockConfig not_enabled = on;
  not_enabled.enabled = false;
  const double nan = std::numeric_limits<double>::quiet_NaN();

  struct Case {
    const char* what;
    AppLockConfig config;
    bool unlocked;
    std::optional<double> idle;
    bool due;
  };
  // Locking is due only when the lock is enabled, a hash is stored, idle_secs is non-zero, the app
  // is unlocked and a known numeric reading reaches idle_secs. For example, 60.0 against 60 locks
  // and 59.999 does not.
  const std::vector<Case> cases = {
      {"at the limit", on, true, 60.0, true},
      {"well past", on, true, 3600.0, true},
      {"a fraction short", on, true, 59.999, false},
      {"idle_secs 0", off_zero, true, 1e9, false},
      {"no password", no_password, true, 1e9, false},
      {"not enabled", not_enabled, true, 1e9, false},
      {"already locked", on, false, 1e9, false},
      {"unknown idle time", on, true, std::nullopt, false},
      {"negative reading", on, true, -5.0, false},
      {"not a number", on, true, nan, false},
  };
  for (const auto& c : cases) EXPECT_EQ(idle_lock_due(c.config, c.unlocked, c.idle), c.due) << c.what;

  AppLockConfig instant = on;
  instant.idle_secs = 1;
  EXPECT_TRUE(idle_lock_due(instant, true, 1.0));
  EXPECT_FALSE(idle_lock_due(instant, true, -1e9));  // a negative reading counts as 0
}

TEST(IdleWatcher, APassPostsTheLockToTheMainThread) {
  test::LockFixture f;
  f.register_lock(true);
  f.add_window("wa-default");
  f.configure("pass1");
  f.fake.idle_clock.idle = 1e6;

  // configure leaves idle_secs at 0, which keeps the watcher quiet even after a million idle
  // seconds.
  idle_lock_pass(f.app);  // idle_secs still 0
  EXPECT_TRUE(f.fake.main_thread.tasks.empty());

  // The options go through the settings command, so the watcher reads what the command saved.
  f.run("settings", "set_app_lock_options", {{"lockOnLaunch", true}, {"lockOnHide", false}, {"idleSecs", 60}});
  f.fake.idle_clock.idle = 59.5;
  idle_lock_pass(f.app);
  EXPECT_TRUE(f.fake.main_thread.tasks.empty());

  f.fake.idle_clock.idle = 61;
  idle_lock_pass(f.app);
  ASSERT_EQ(f.fake.main_thread.tasks.size(), 1u);
  EXPECT_TRUE(is_unlocked(f.app));  // nothing happens off the main thread
  f.fake.main_thread.drain();
  EXPECT_FALSE(is_unlocked(f.app));
  EXPECT_FALSE(f.visible("wa-default"));
  EXPECT_TRUE(f.visible("lock"));

  // While locked the watcher does nothing.
  idle_lock_pass(f.app);
  EXPECT_TRUE(f.fake.main_thread.tasks.empty());
}
