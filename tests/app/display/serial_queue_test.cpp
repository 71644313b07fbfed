/*
 * Posts a hundred pieces of work to a SerialQueue and checks that they ran in order on another
 * thread.
 */
#include "Ostvar/display/serial_queue.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace serial_queue_test {
namespace {

TEST(SerialQueue, RunsWorkInOrderOffTheCallersThreadAndFinishesItBeforeItEnds) {
  std::vector<int> done;
  std::thread::id ran_on;
  {
    // The end of this block destroys the queue, which finishes the posted work first, so the
    // results can be read below without a lock.
    ostvar::display::SerialQueue queue("ostvar.original-movie");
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

}  // namespace
}  // namespace serial_queue_test
