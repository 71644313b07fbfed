/*
 * Steps one 32-bit state and cuts each gesture out of it: an arrow key takes two draws, a click or
 * move three, so adding or reordering draws changes every later gesture.
 */
#include "Ostvar/self_checks/seeded_input.hpp"

namespace ostvar::self_checks {

std::uint32_t SeededInput::advance() {
  state_ = state_ * 1664525u + 1013904223u;
  return state_;
}

Gesture SeededInput::next() {
  Gesture g;
  // The shift skips the low bits, which repeat in short cycles with a modulus of 2^32. Of the
  // eight values, 0 to 2 give a left click, 3 and 4 a right click, 5 an arrow, 6 and 7 a move.
  const std::uint32_t kind = (advance() >> 8) & 7;
  if (kind == 5) {
    g.kind = Gesture::Kind::arrow_key;
    g.key_code = kFirstArrowKeyCode + static_cast<int>((advance() >> 8) & 3);
    return g;
  }
  g.kind = kind <= 2 ? Gesture::Kind::left_click : kind <= 4 ? Gesture::Kind::right_click : Gesture::Kind::pointer_move;
  g.x = static_cast<int>((advance() >> 8) % 560) + 40;
  g.y = static_cast<int>((advance() >> 8) % 380) + 40;
  return g;
}

}  // namespace ostvar::self_checks
