// The blocking-work pool: a task never waits behind a busy thread, idle threads end.
#include "util/blocking_pool.h"

#include <gtest/gtest.h>

#include "support/thread_limit.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace orlenta {
namespace {

using namespace std::chrono_literals;

// Polls every 5 ms and returns false once bound has passed with done still false.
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
  // Each of the 24 tasks blocks on one shared future for up to 10 s, keeping 24 threads busy.
  for (int i = 0; i < 24; ++i) ASSERT_TRUE(pool.submit([answered] { answered.wait_for(10s); }));
  std::promise<void> ran;
  // The 25th task must get a thread of its own instead of queuing behind the blocked ones.
  ASSERT_TRUE(pool.submit([&ran] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(1s), std::future_status::ready)
      << "the task waited behind the silent peer's work";
  // One thread per task: 24 blocked plus the one that ran.
  EXPECT_EQ(pool.threads(), 25u);
  // Releases the blocked tasks so the pool's destruction does not wait out their 10 s timeouts.
  peer_answers.set_value();
}

TEST(BlockingPool, AtTheCapTasksWaitForAThreadAndAllRun) {
  // With a cap of 2, the five blocked tasks create only two threads; the other three queue and
  // must all run once released.
  BlockingPool pool(2);
  std::promise<void> release;
  const auto released = release.get_future().share();
  std::atomic<int> done = 0;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit([&, released] { released.wait_for(10s); ++done; }));
  EXPECT_EQ(pool.threads(), 2u);
  release.set_value();
  EXPECT_TRUE(eventually([&] { return done == 5; }));
}

TEST(BlockingPool, IdleThreadsEndAndNewOnesAreMadeLater) {
  // Threads idle for 50 ms end, so three quick tasks must leave zero threads, and a later task
  // must still run on a new one.
  BlockingPool pool(8, 50ms);
  std::atomic<int> done = 0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.submit([&] { ++done; }));
  EXPECT_TRUE(eventually([&] { return done == 3 && pool.threads() == 0; }))
      << "threads left after idling: " << pool.threads();
  ASSERT_TRUE(pool.submit([&] { ++done; }));
  EXPECT_TRUE(eventually([&] { return done == 4; }));
}

TEST(BlockingPool, AnIdleThreadTakesTheNextTaskInsteadOfANewOne) {
  BlockingPool pool(8, 10s);
  std::atomic<int> done = 0;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pool.submit([&] { ++done; }));
    // Each submit waits until the previous task has finished and its thread is idle, so the next
    // task should reuse that thread; 20 tasks leave one thread.
    ASSERT_TRUE(eventually([&, i] { return done == i + 1 && pool.idle_threads() == 1; }));
  }
  EXPECT_EQ(done, 20);
  EXPECT_EQ(pool.threads(), 1u);
}

TEST(BlockingPool, QueuedTasksRunBeforeThePoolGoes) {
  std::atomic<int> done = 0;
  {
    // One thread and ten queued 1 ms tasks: the destructor must run every queued task before it
    // returns.
    BlockingPool pool(1);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.submit([&] { std::this_thread::sleep_for(1ms); ++done; }));
  }
  EXPECT_EQ(done, 10);
}

// Under a process limit no thread can be made: a task still runs later on a thread that is
// free, and without any thread the task is refused, not queued; nothing throws.
TEST(BlockingPool, WithoutANewThreadATaskWaitsForARunningOneOrIsRefused) {
  // The thread limit is applied to a separate user, so the child must start as root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the child as a user of its own";
  const auto end = test::run_in_child_with_thread_limit([]() -> std::string {
    std::string out;
    auto note = [&out](const std::string& line) { out += line + "\n"; };
    BlockingPool pool(8, 200ms);
    std::atomic<int> ran = 0;
    // The child alone counts against the limit; one more thread, and then none.
    test::set_thread_limit(2);
    std::promise<void> release;
    auto released = release.get_future().share();
    // The first task holds the only thread that can be made until release; the second task queues
    // behind it, giving one thread in total.
    note(pool.submit([&, released] { released.wait(); ++ran; }) ? "first queued" : "first refused");
    note(pool.submit([&] { ++ran; }) ? "second queued" : "second refused");
    note("threads " + std::to_string(pool.threads()));
    release.set_value();
    note(eventually([&] { return ran == 2; }) ? "both ran" : "ran " + std::to_string(ran));

    // The thread idles out; with no thread at all a task is refused and never runs.
    note(eventually([&] { return pool.threads() == 0; }, 15s) ? "idle thread ended" : "thread kept");
    // Limit 1 leaves room for no thread beyond the child's own, and with the pool at zero threads
    // the submit returns false.
    test::set_thread_limit(1);
    std::atomic<bool> refused_ran = false;
    note(pool.submit([&] { refused_ran = true; }) ? "queued without a thread" : "refused");
    // After set_thread_limit(0) the expected output shows submit succeeding again and the task
    // running.
    test::set_thread_limit(0);
    note(pool.submit([&] { ++ran; }) ? "queued once threads may be made" : "refused again");
    // The refused task must not run later, even once threads can be made again.
    note(eventually([&] { return ran == 3; }) && !refused_ran ? "only the queued one ran" : "wrong tasks ran");
    return out;
  });
  // The child must end normally, not by a signal.
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.answer,
            "first queued\nsecond queued\nthreads 1\nboth ran\nidle thread ended\nrefused\n"
            "queued once threads may be made\nonly the queued one ran\n");
}

}  // namespace
}  // namespace orlenta
