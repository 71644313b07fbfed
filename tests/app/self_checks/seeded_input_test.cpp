/*
 * Checks the gesture generator in two ways. The opening sequence of the default seed is compared
 * value by value, and a long run from another seed is held to the inclusive bounds of coordinates
 * and key codes.
 */
#include "Ostvar/self_checks/seeded_input.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace seeded_input_test {

namespace {

using namespace ostvar::self_checks;
using Kind = Gesture::Kind;

Gesture at(Kind kind, int x, int y) {
  Gesture g;
  g.kind = kind;
  g.x = x;
  g.y = y;
  return g;
}

TEST(SeededInput, TheFirstGesturesOfTheSeedAreTheKnownOnes) {
  Gesture key;
  key.kind = Kind::arrow_key;
  key.key_code = 123;
  const std::vector<Gesture> expected = {at(Kind::left_click, 421, 235), at(Kind::pointer_move, 425, 42),
                                         at(Kind::pointer_move, 512, 52), key, at(Kind::right_click, 166, 221)};
  SeededInput input;
  int counted = 0;
  for (const Gesture& e : expected) {
    const Gesture g = input.next();
    EXPECT_EQ(g, e);
    // Adds 1 for a gesture that counts as input: the two clicks and the key give 3, the two moves
    // nothing.
    counted += g.counted();
  }
  EXPECT_EQ(counted, 3) << "pointer moves are not input sent";
}

TEST(SeededInput, EveryGestureStaysInsideItsRanges) {
  SeededInput input(7);
  for (int i = 0; i < 2000; ++i) {
    const Gesture g = input.next();
    // Arrow keys are held to the key code range alone; their x and y are not examined.
    if (g.kind == Kind::arrow_key) {
      EXPECT_GE(g.key_code, 123);
      EXPECT_LE(g.key_code, 126);
    } else {
      EXPECT_GE(g.x, 40);
      EXPECT_LE(g.x, 599);
      EXPECT_GE(g.y, 40);
      EXPECT_LE(g.y, 419);
    }
  }
}

}  // namespace

}  // namespace seeded_input_test
