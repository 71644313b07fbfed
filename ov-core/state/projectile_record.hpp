// The projectile record: one of the 100 slots of the projectile table, 56 bytes, holding an arrow, a shell,
// a bomb, an explosion, a timed effect or a spell in flight: where it flies from and to, where it is now,
// the line it follows and the damage it does when it lands.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::projectile {

using record::Field;

inline constexpr std::uint32_t kSize = 56;
inline constexpr std::uint32_t kSlots = 100;

inline constexpr Field<u8> kKind{0};        // 0 to 34, 0 none
inline constexpr Field<u8> kNew{1};         // launched during this pass: not advanced before the pass ends
inline constexpr Field<u8> kActive{2};      // 1 while the slot is in use
inline constexpr Field<u8> kStep{3};        // flight steps taken
inline constexpr Field<u8> kFollowStep{4};  // the step at which its follow-up starts
inline constexpr Field<u32> kPacked{8};     // position x + 8192 × y, pixels
inline constexpr Field<u16> kX{12};         // position in pixels, 32 per cell
inline constexpr Field<u16> kY{14};
inline constexpr Field<u16> kOffsetX{16};  // launch offset inside the source cell, pixels
inline constexpr Field<u16> kOffsetY{18};
inline constexpr Field<u16> kSource{20};   // source cell
inline constexpr Field<u16> kTarget{22};   // target cell
inline constexpr Field<u8> kFrame{24};     // animation frame
inline constexpr Field<u8> kFollowUp{25};  // 1 while a follow-up is still to be launched
inline constexpr Field<u16> kLaunchA{26};  // launch value by kind (12, 5 or 20)
inline constexpr Field<u16> kLaunchB{28};  // launch value by kind (0, 5 or 10)
inline constexpr Field<u8> kMode{31};      // damage mode
inline constexpr Field<u16> kAmount{32};   // damage amount
inline constexpr Field<u8> kVariant{34};   // drawn variant, handed on to follow-ups
inline constexpr Field<u8> kArc{35};       // not 0 for a projectile that flies in an arc
inline constexpr Field<u32> kHeight{36};   // height phase, raised by kHeightStep every step
inline constexpr Field<u16> kHeightStep{40};
inline constexpr Field<i16> kDiagonal{42};       // diagonal step of the packed position
inline constexpr Field<i16> kStraight{44};       // straight step of the packed position
inline constexpr Field<i16> kError{46};          // the line's error term
inline constexpr Field<i16> kErrorDiagonal{48};  // added after a diagonal step
inline constexpr Field<i16> kErrorStraight{50};  // added after a straight step
inline constexpr Field<u16> kStepsLeft{52};      // flight steps left

static_assert(kStepsLeft.end() <= kSize);

}  // namespace ov_core::projectile
