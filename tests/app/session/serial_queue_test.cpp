/*
 * Runs closures on a SerialQueue and checks order, thread and delay handling. Blocks capture
 * locals by reference, so a test either lets the queue's scope end or waits on a promise before
 * reading what they wrote.
 */
#include "Ostvar/session/serial_queue.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace serial_queue_test {
namespace {

TEST(SerialQueue, RunsWorkInOrderOffTheCallersThreadAndFinishesItBeforeItEnds) {
  std::vector<int> done;
  std::thread::id ran_on;
  {
    ostvar::session::SerialQueue queue("ostvar.original-movie");
    for (int i = 0; i < 100; ++i) {
      queue.post([&, i] {
        done.push_back(i);
        ran_on = std::this_thread::get_id();
      });
    }
  }
  ASSERT_EQ(done.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(SerialQueue, DelayedWorkHoldsNothingUpAndIsDroppedWhenTheQueueEndsFirst) {
  bool late_ran = false;
  std::vector<int> done;
  {
    ostvar::session::SerialQueue queue("ostvar.native.live");
    // An hour's delay cannot fall due during the test, so the flag could turn true only if ending
    // the queue ran pending work.
    queue.post_after(3600, [&] { late_ran = true; });
    std::promise<void> reached;
    queue.post([&] { done.push_back(1); });
    queue.post([&] {
      done.push_back(2);
      reached.set_value();
    });
    // The second block sets the promise, so both have run by now and the count covers just the
    // delayed one.
    reached.get_future().wait();
    EXPECT_EQ(queue.delayed(), 1u);
  }
  EXPECT_EQ(done, (std::vector<int>{1, 2}));
  EXPECT_FALSE(late_ran);
}

TEST(SerialQueue, DelayedWorkThatIsAlreadyDueRunsInItsTurn) {
  std::vector<int> done;
  std::promise<void> reached;
  ostvar::session::SerialQueue queue("ostvar.native.live");
  queue.post_after(0, [&] { done.push_back(1); });
  // A negative delay counts as already due and keeps its place behind the earlier post.
  queue.post_after(-1, [&] { done.push_back(2); });
  queue.post([&] {
    done.push_back(3);
    reached.set_value();
  });
  reached.get_future().wait();
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace serial_queue_test
