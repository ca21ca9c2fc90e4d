// The blocking-work pool: a task never waits behind a busy thread, idle threads end.
#include "util/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace orlenta {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(BlockingPool, ATaskRunsWhileEveryOtherThreadWaitsOnAPeer) {
  BlockingPool pool;
  std::promise<void> peer_answers;
  const auto answered = peer_answers.get_future().share();
  for (int i = 0; i < 24; ++i) pool.submit([answered] { answered.wait_for(10s); });
  std::promise<void> ran;
  pool.submit([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(1s), std::future_status::ready)
      << "the task waited behind the silent peer's work";
  EXPECT_EQ(pool.threads(), 25u);
  peer_answers.set_value();
}

TEST(BlockingPool, AtTheCapTasksWaitForAThreadAndAllRun) {
  BlockingPool pool(2);
  std::promise<void> release;
  const auto released = release.get_future().share();
  std::atomic<int> done = 0;
  for (int i = 0; i < 5; ++i) pool.submit([&, released] { released.wait_for(10s); ++done; });
  EXPECT_EQ(pool.threads(), 2u);
  release.set_value();
  EXPECT_TRUE(eventually([&] { return done == 5; }));
}

TEST(BlockingPool, IdleThreadsEndAndNewOnesAreMadeLater) {
  BlockingPool pool(8, 50ms);
  std::atomic<int> done = 0;
  for (int i = 0; i < 3; ++i) pool.submit([&] { ++done; });
  EXPECT_TRUE(eventually([&] { return done == 3 && pool.threads() == 0; }))
      << "threads left after idling: " << pool.threads();
  pool.submit([&] { ++done; });
  EXPECT_TRUE(eventually([&] { return done == 4; }));
}

TEST(BlockingPool, AnIdleThreadTakesTheNextTaskInsteadOfANewOne) {
  BlockingPool pool(8, 10s);
  std::atomic<int> done = 0;
  for (int i = 0; i < 20; ++i) {
    pool.submit([&] { ++done; });
    ASSERT_TRUE(eventually([&, i] { return done == i + 1 && pool.idle_threads() == 1; }));
  }
  EXPECT_EQ(done, 20);
  EXPECT_EQ(pool.threads(), 1u);
}

TEST(BlockingPool, QueuedTasksRunBeforeThePoolGoes) {
  std::atomic<int> done = 0;
  {
    BlockingPool pool(1);
    for (int i = 0; i < 10; ++i) pool.submit([&] { std::this_thread::sleep_for(1ms); ++done; });
  }
  EXPECT_EQ(done, 10);
}

}  // namespace
}  // namespace orlenta
