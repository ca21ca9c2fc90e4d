// A serial queue over the blocking-work pool: its backlog waits in the queue, not on pool
// threads, runs in order, and is bounded.
#include "util/serial_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace orlenta {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, ABacklogHoldsOnePoolThreadRunsInOrderAndIsBounded) {
  BlockingPool pool;
  SerialQueue queue;
  std::promise<void> peer;
  auto answered = peer.get_future().share();
  std::vector<int> order;  // written by one task at a time
  std::promise<void> started;
  ASSERT_EQ(queue.post(pool, [answered, &started] { started.set_value(); answered.wait_for(10s); }),
            SerialQueue::Posted::Queued);
  ASSERT_EQ(started.get_future().wait_for(5s), std::future_status::ready);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(queue.post(pool, [&order, i] { order.push_back(i); }, 100), SerialQueue::Posted::Queued);
  EXPECT_EQ(queue.post(pool, [&order] { order.push_back(-1); }, 100), SerialQueue::Posted::Full);
  EXPECT_EQ(queue.waiting(), 100u);
  EXPECT_EQ(pool.threads(), 1u) << "the backlog took pool threads";

  // The pool's other work does not wait behind the queue.
  std::promise<void> other;
  ASSERT_TRUE(pool.submit([&other] { other.set_value(); }));
  EXPECT_EQ(other.get_future().wait_for(1s), std::future_status::ready);

  peer.set_value();
  std::promise<void> drained;
  ASSERT_EQ(queue.post(pool, [&drained] { drained.set_value(); }), SerialQueue::Posted::Queued);
  ASSERT_EQ(drained.get_future().wait_for(5s), std::future_status::ready);
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace orlenta
