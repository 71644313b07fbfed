/*
 * Reads the selection and the view from a fake mission and checks the marker paths built from the
 * units' queued cells. playing() writes the image, a UnitQueueReader gives the cells queued for
 * one unit, and read_order_queue_markers puts the two together. A short answer gives no result at
 * all, while another game mode gives a result without paths.
 */
#include "Ostvar/assistance/order_queue_reading.hpp"

#include <gtest/gtest.h>

#include "fake_memory.hpp"
#include "state/memory_map.hpp"
#include "state/selection_list_record.hpp"

namespace ostvar::assistance {
namespace {

using testing::FakeMemory;

// A mission with the view at (10, 20), 25 × 17 cells, player 2 selecting
// `selected` units (indices 100, 101, ...).
FakeMemory playing(int selected) {
  FakeMemory m;
  m.u8(ov_core::memory_map::kGameMode, 18);
  m.u8(ov_core::memory_map::kLocalPlayer, 6);  // only the low two bits name the player
  m.u16(ov_core::memory_map::kOriginX, 10);
  m.u16(ov_core::memory_map::kOriginY, 20);
  m.u16(ov_core::memory_map::kViewWidth, 25);
  m.u16(ov_core::memory_map::kViewHeight, 17);
  // Lists take 512 bytes a player, and player 6 & 3 = 2 has the third one, at 0x508B28.
  const std::uint32_t list = 0x508728 + 512 * 2;
  m.u16(list, selected);
  for (int k = 0; k < selected; ++k)
    m.u16(list + ov_core::selection_list::kUnits.offset + 2 * static_cast<std::uint32_t>(k), 100 + k);
  return m;
}

TEST(OrderQueueMarkers, PathsOfTheSelectedUnitsInViewPixels) {
  FakeMemory m = playing(2);
  const UnitQueueReader queue = [](std::uint16_t unit) -> std::vector<std::uint16_t> {
    if (unit == 101) return {12 + 256 * 21, 5 + 256 * 20};
    return {};
  };
  const auto markers = read_order_queue_markers(m.concatenated(), queue);
  ASSERT_TRUE(markers);
  // Cell (12, 21) is at (2 × 32 + 16, 1 × 32 + 16) = (80, 48); column 5 lies left of the view and
  // keeps its negative (5 − 10) × 32 + 16 = −144. Unit 100 has an empty queue and gets no path.
  EXPECT_EQ(markers->paths, (std::vector<std::vector<presentation::MarkerPoint>>{{{80, 48}, {-144, 16}}}));
  EXPECT_EQ(markers->map_width, 800);
  EXPECT_EQ(markers->map_height, 544);
  EXPECT_EQ(read_order_queue_markers(m.concatenated(), queue), markers);  // the same state reads equal
}

TEST(OrderQueueMarkers, AtMost64UnitsAreAsked) {
  FakeMemory m = playing(70);
  std::vector<std::uint16_t> asked;
  const auto markers = read_order_queue_markers(m.concatenated(), [&asked](std::uint16_t unit) {
    asked.push_back(unit);
    return std::vector<std::uint16_t>{0};
  });
  ASSERT_TRUE(markers);
  ASSERT_EQ(asked.size(), 64U);
  EXPECT_EQ(asked.front(), 100);
  // 100 + 63: the first 64 of the 70 selected units are asked, in list order.
  EXPECT_EQ(asked.back(), 163);
  EXPECT_EQ(markers->paths.size(), 64U);
}

TEST(OrderQueueMarkers, AShortPeekGivesNoneAndAnotherModeNoPaths) {
  FakeMemory m = playing(1);
  const UnitQueueReader queue = [](std::uint16_t) { return std::vector<std::uint16_t>{300}; };
  const ConcatenatedReader inner = m.concatenated();
  const ConcatenatedReader short_peek = [&](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& l) {
    auto answer = inner(a, l);
    EXPECT_EQ(answer->size(), 2058U);
    answer->pop_back();
    return answer;
  };
  EXPECT_FALSE(read_order_queue_markers(short_peek, queue));
  m.u8(ov_core::memory_map::kGameMode, 22);  // an event movie
  EXPECT_EQ(read_order_queue_markers(m.concatenated(), queue), presentation::OrderQueueMarkers{});
}

}  // namespace
}  // namespace ostvar::assistance
