/*
 * Checks how a queue of waypoints keyed by unit is built from saved entries and then changed one
 * unit at a time. The first test passes lists to from_entries and compares either the error text
 * or the stored entries; the second runs put, take and drop on one queue and follows the order of
 * its units. Both get their waypoints from one helper, so only the cell count and the owner vary.
 */
#include "state/order_queue.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace order_queue_test {

namespace {

using ov_core::u16;
using ov_core::order_queue::OrderQueue;
using ov_core::order_queue::Waypoints;

using Entries = std::vector<std::pair<u16, Waypoints>>;

Waypoints cells(std::size_t n, ov_core::u8 owner = 0) {
  Waypoints w;
  w.owner = owner;
  for (std::size_t i = 0; i < n; ++i) w.cells.push_back(static_cast<u16>(0x0101 * (i + 1)));
  return w;
}

TEST(OrderQueueFromEntries, RefusesBadSavedEntries) {
  struct Case {
    const char* what;
    Entries entries;
    std::optional<std::string_view> error;
  };
  // Rows sit on both sides of each limit: unit 799, 8 cells and owner 4 pass, while 800, 9 and 5
  // are refused. The row with unit 900 and no cells breaks two rules, so its error text shows
  // which is tested first.
  const Case cases[] = {
      {"no entries", {}, std::nullopt},
      {"ascending units", {{0, cells(1)}, {3, cells(8, 4)}, {799, cells(2, 1)}}, std::nullopt},
      {"repeated unit", {{3, cells(1)}, {3, cells(1)}}, "order queue unit"},
      {"descending units", {{4, cells(1)}, {3, cells(1)}}, "order queue unit"},
      {"unit 800", {{800, cells(1)}}, "order queue unit"},
      {"no cell", {{1, cells(0)}}, "order queue entry"},
      {"nine cells", {{1, cells(9)}}, "order queue entry"},
      {"owner 5", {{1, cells(1, 5)}}, "order queue entry"},
      {"unit tested before the cells", {{900, cells(0)}}, "order queue unit"},
      {"bad entry after good ones", {{1, cells(2)}, {2, cells(9)}}, "order queue entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto queue = OrderQueue::from_entries(c.entries);
    if (c.error) {
      ASSERT_FALSE(queue);
      EXPECT_EQ(queue.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->size(), c.entries.size());
    for (const auto& [unit, waypoints] : c.entries) {
      ASSERT_NE(queue->find(unit), nullptr);
      EXPECT_EQ(*queue->find(unit), waypoints);
    }
  }
}

TEST(OrderQueue, IteratesInAscendingUnitOrder) {
  OrderQueue queue;
  queue.put(9, cells(1));
  queue.put(2, cells(2));
  queue.put(5, cells(3));
  EXPECT_EQ(queue.units(), (std::vector<u16>{2, 5, 9}));

  const auto taken = queue.take(5);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->cells.size(), 3u);
  // The first take removed unit 5, so a second one comes back empty.
  EXPECT_FALSE(queue.take(5));
  queue.drop(9);
  EXPECT_EQ(queue.units(), (std::vector<u16>{2}));
  EXPECT_EQ(queue.find(9), nullptr);
}

}  // namespace

}  // namespace order_queue_test
