#include <gtest/gtest.h>

#include "input/player_input.hpp"
#include "support/map_fixture.hpp"
#include "support/routine_dispatch.hpp"

namespace icon_scroll_test {

namespace {

namespace map = ov_test::map;
using ov_core::i32;
using ov_core::u16;
using ov_core::u32;

constexpr u32 kList = 0x520000;  // an icon list at a spare spot of the data area

TEST(IconScroll, TheFirstShownEntryMovesWhileThereIsMoreToShow) {
  struct Case {
    const char* what;
    u16 bound, first;
    i32 step;
    u16 moved;
  };
  const Case cases[] = {
      {"back one", 9, 3, -1, 2},
      {"back at the first entry: stays", 9, 0, -1, 0},
      {"on one while more than four follow", 9, 4, 1, 5},
      {"on with exactly four following: stays", 9, 5, 1, 5},
      {"on past a short list: stays", 3, 0, 1, 0},
      {"no step", 9, 4, 0, 4},
      // A larger step on goes as far as it asks once more entries follow.
      {"on three", 20, 4, 3, 7},
      // A step back larger than the entries before the first stops at the
      // first entry instead of wrapping to an index past the list.
      {"back three from the second entry", 9, 1, -3, 0},
      {"back by the most negative step", 9, 2, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    auto m = map::game_image();
    map::put16(m, kList, c.bound);
    map::put16(m, kList + 2, c.bound);
    map::put16(m, kList + 4, c.first);
    ASSERT_TRUE(ov_core::player_input::icon_scroll(m, kList, c.step).has_value()) << c.what;
    EXPECT_EQ(map::get16(m, kList + 4), c.moved) << c.what;
    EXPECT_EQ(map::get16(m, kList), c.bound) << c.what;
  }
}

TEST(IconScroll, ByRoutineKeyTheListInEaxAndTheStepInEcx) {
  auto m = map::game_image();
  map::put16(m, kList, 9);
  map::put16(m, kList + 4, 3);
  ov_core::state::Registers in;
  in.eax = kList;
  in.ecx = 0xFFFFFFFFu;  // -1
  in.esp = 0x4F0000;
  const auto out = ov_core::routine_dispatch::entry(m, "IconeScroll", in);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  ov_core::state::Registers want = in;
  want.esp += 4;
  EXPECT_EQ(*out, want);
  EXPECT_EQ(map::get16(m, kList + 4), 2);
}

}  // namespace

}  // namespace icon_scroll_test
