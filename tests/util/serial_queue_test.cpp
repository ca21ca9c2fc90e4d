// A serial queue over the blocking-work pool: its backlog waits in the queue, not on pool
// threads, runs in order, and is bounded in tasks and in bytes.
#include "util/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace orlenta {
namespace {

using namespace std::chrono_literals;

// A task that holds the queue until its peer answers.
struct Peer {
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::promise<void> started;

  std::function<void()> task() {
    return [this] {
      started.set_value();
      answered.wait_for(10s);
    };
  }
  bool has_started() { return started.get_future().wait_for(5s) == std::future_status::ready; }
};

TEST(SerialQueue, ABacklogHoldsOnePoolThreadRunsInOrderAndIsBounded) {
  BlockingPool pool;
  SerialQueue queue;
  Peer peer;
  std::vector<int> order;  // written by one task at a time
  ASSERT_EQ(queue.post(pool, peer.task()), SerialQueue::Posted::Queued);
  ASSERT_TRUE(peer.has_started());
  const BacklogBound hundred{.tasks = 100};
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(queue.post(pool, [&order, i] { order.push_back(i); }, hundred), SerialQueue::Posted::Queued);
  EXPECT_EQ(queue.post(pool, [&order] { order.push_back(-1); }, hundred), SerialQueue::Posted::Full);
  EXPECT_EQ(queue.waiting(), 100u);
  EXPECT_EQ(pool.threads(), 1u) << "the backlog took pool threads";

  // The pool's other work does not wait behind the queue.
  std::promise<void> other;
  ASSERT_TRUE(pool.submit([&other] { other.set_value(); }));
  EXPECT_EQ(other.get_future().wait_for(1s), std::future_status::ready);

  peer.answer.set_value();
  std::promise<void> drained;
  ASSERT_EQ(queue.post(pool, [&drained] { drained.set_value(); }), SerialQueue::Posted::Queued);
  ASSERT_EQ(drained.get_future().wait_for(5s), std::future_status::ready);
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

TEST(SerialQueue, BytesCountUntilTheirTaskHasRunAndTheMostHeldIsToldOnceItDrains) {
  BlockingPool pool;
  std::mutex told_mutex;
  std::vector<std::size_t> told;  // the most held, each time the queue ran empty
  auto drains = [&] {
    std::lock_guard lock(told_mutex);
    return told;
  };
  SerialQueue queue([&](std::size_t most_held) {
    std::lock_guard lock(told_mutex);
    told.push_back(most_held);
  });
  Peer peer;
  const BacklogBound bound{.bytes = 100};
  // The running task's bytes count too.
  ASSERT_EQ(queue.post(pool, peer.task(), bound, 40), SerialQueue::Posted::Queued);
  ASSERT_TRUE(peer.has_started());
  std::atomic<int> ran{0};
  auto count = [&ran] { ++ran; };
  EXPECT_EQ(queue.post(pool, count, bound, 50), SerialQueue::Posted::Queued);
  EXPECT_EQ(queue.post(pool, count, bound, 11), SerialQueue::Posted::Full);
  EXPECT_EQ(queue.post(pool, count, bound, 10), SerialQueue::Posted::Queued);
  EXPECT_EQ(queue.post(pool, count, bound, 1), SerialQueue::Posted::Full);
  EXPECT_EQ(queue.held_bytes(), 100u);
  EXPECT_EQ(queue.waiting(), 2u);

  EXPECT_TRUE(drains().empty());

  peer.answer.set_value();
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (drains().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(queue.held_bytes(), 0u);
  EXPECT_EQ(drains(), std::vector<std::size_t>{100});
  // A task larger than the whole bound never gets in; one of exactly the bound does.
  EXPECT_EQ(queue.post(pool, count, bound, 101), SerialQueue::Posted::Full);
  EXPECT_EQ(queue.post(pool, count, bound, 30), SerialQueue::Posted::Queued);
  const auto again = std::chrono::steady_clock::now() + 5s;
  while (drains().size() < 2 && std::chrono::steady_clock::now() < again) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(drains(), (std::vector<std::size_t>{100, 30}));
}

}  // namespace
}  // namespace orlenta
