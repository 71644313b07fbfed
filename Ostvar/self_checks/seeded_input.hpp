// The reproducible input the save-and-load self-check plays: a linear
// congruential generator (state × 1664525 + 1013904223, modulo 2^32) picks
// each play step's gesture, a left or right click or a pointer move at a
// point of the legacy picture (x 40 to 599, y 40 to 419) or an arrow key
// held for a moment; the same seed gives the same gestures in every run.
#pragma once

#include <cstdint>

namespace ostvar::self_checks {

inline constexpr std::uint32_t kInputSeed = 0x5EED1234;
// How long an arrow key is held, and the arrows' key codes (left first).
inline constexpr int kArrowHoldMs = 400;
inline constexpr int kFirstArrowKeyCode = 123;

struct Gesture {
  enum class Kind { left_click, right_click, arrow_key, pointer_move };
  Kind kind = Kind::pointer_move;
  int x = 0;  // clicks and moves: a point of the 800 × 600 picture
  int y = 0;
  int key_code = 0;  // arrow_key: 123 to 126
  // Clicks and key presses count as input sent; pointer moves do not.
  bool counted() const { return kind != Kind::pointer_move; }
  friend bool operator==(const Gesture&, const Gesture&) = default;
};

class SeededInput {
 public:
  explicit SeededInput(std::uint32_t seed = kInputSeed) : state_(seed) {}
  // The next play step's gesture.
  Gesture next();
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t advance();
  std::uint32_t state_;
};

}  // namespace ostvar::self_checks
