// The unit record as the unit drawers read it: field offsets, the small
// predicates the drawers share (full-body states, large types, direction
// groups) and reads of a record's bytes as the render pass handed them over.
#pragma once

#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "state/memory_map.hpp"
#include "util/bytes.hpp"

namespace ov_core::render::unit_fields {

namespace mm = memory_map;

inline constexpr u32 kOwner = mm::kUnitOwner;                           // u8: player 0..4, or 200
inline constexpr u32 kType = mm::kUnitType;                             // u8: 0..25
inline constexpr u32 kState = mm::kUnitState;                           // u8: 0 empty, 4 dying
inline constexpr u32 kFood = 4;                                         // u16: food level, also its icon
inline constexpr u32 kCell = mm::kUnitCell;                             // u16
inline constexpr u32 kBagCount = mm::kUnitBag + mm::kBagCount;          // u16: 0 carries nothing
inline constexpr u32 kBagCapacity = mm::kUnitBag + mm::kBagCapacity;    // u16
inline constexpr u32 kBagValues = mm::kUnitBag + mm::kBagValues;        // thirty u16
inline constexpr u32 kBagCodes = mm::kUnitBag + mm::kBagCodes;          // thirty u8; 1 a unit, 2 goods
inline constexpr u32 kHunger = 116;                                     // u16: hunger counter
inline constexpr u32 kFullFood = 118;                                   // u16: food level when full
inline constexpr u32 kDestination = 126;                                // u16: destination cell
inline constexpr u32 kWorkTarget = 128;                                 // u16: a cell or a structure index
inline constexpr u32 kWorkMode = 130;                                   // u8: 1 cell, 2 structure
inline constexpr u32 kOffsetX = 134;                                    // i8: pixels within the cell
inline constexpr u32 kOffsetY = 135;                                    // i8
inline constexpr u32 kWorkPhase = 137;                                  // u8
inline constexpr u32 kAttackPhase = 138;                                // u8
inline constexpr u32 kDirection = 145;                                  // u8: 1..16
inline constexpr u32 kSecondFrame = 148;                                // u8: second body frame, balloon
inline constexpr u32 kBalloonFrame = 150;                               // u8
inline constexpr u32 kShake = 153;                                      // u8: shake amplitude while moving
inline constexpr u32 kHitPoints = mm::kUnitHitPoints;                   // u16: 0..100
inline constexpr u32 kFrame = 164;                                      // u8: animation frame
inline constexpr u32 kFrames = 165;                                     // u8: frames per direction (movement)
inline constexpr u32 kAttackFrames = 166;                               // u8: frames per direction (attack, second set)
inline constexpr u32 kLayer = 171;                                      // u8: height of a flying unit
inline constexpr u32 kBalloonMode = 174;                                // u8
inline constexpr u32 kExperience = mm::kUnitExperience;                 // u8: rank = experience >> 5
inline constexpr u32 kSecondWorkCell = 178;                             // u16
inline constexpr u32 kHighlight = 186;                                  // u8
inline constexpr u32 kSelected = mm::kUnitByte189;                      // u8
inline constexpr u32 kOrderKind = 190;                                  // u8: 9 lays queued cells
inline constexpr u32 kDyingCounter = 194;                               // u16
inline constexpr u32 kQueuedCells = 196;                                // ten u16
inline constexpr u32 kQueuedCount = mm::kUnitQueuedWorks;               // u16
inline constexpr u32 kCharge = mm::kUnitTypeValue;                      // u8: charge pips, mana
inline constexpr u32 kDyingFrames = 219;                                // u8: frames per direction (dying)
inline constexpr u32 kEffects = mm::kUnitEffects;                       // u8: bit 1 grey, 2 flicker, 3 armour
inline constexpr u32 kQueueCells = 10;                                  // the queued cells a record holds

inline constexpr u8 kEffectGrey = 0x02;
inline constexpr u8 kEffectFlicker = 0x04;
inline constexpr u8 kEffectArmour = 0x08;

inline constexpr u8 kNoOwner = 200;
inline constexpr u32 kGroundShadow = 10784;
inline constexpr u32 kSmallMarker = 10782;
inline constexpr u32 kLargeMarker = 10783;

// A record as the drawers read it: bytes by offset, little-endian words.
struct Unit {
  ByteView bytes;

  u8 b(u32 offset) const { return bytes[offset]; }
  u16 w(u32 offset) const { return le::u16_at(bytes.data() + offset); }
  i32 offset_x() const { return static_cast<i8>(bytes[kOffsetX]); }
  i32 offset_y() const { return static_cast<i8>(bytes[kOffsetY]); }
  u8 owner() const { return bytes[kOwner]; }
  u8 type() const { return bytes[kType]; }
  u8 state() const { return bytes[kState]; }
  u8 direction() const { return bytes[kDirection]; }
  u8 frame() const { return bytes[kFrame]; }
  bool selected() const { return bytes[kSelected] != 0; }
  bool carrying() const { return w(kBagCount) != 0; }
  // Direction group 0..7 (ceil(direction / 2) - 1); -1 for direction 0.
  i32 group() const { return (static_cast<i32>(direction()) + 1) / 2 - 1; }
};

// The states whose units show a whole body.
inline bool full_body_state(u8 s) {
  switch (s) {
    case 2: case 3: case 6: case 7: case 8: case 9: case 13: case 16: case 17:
    case 18: case 19: case 20: case 21: case 23: case 30:
      return true;
    default:
      return false;
  }
}

// The types with the large selection marker.
inline bool large_type(u8 t) { return t == 3 || (t >= 11 && t <= 16) || t == 25; }

// The types that carry food, experience and the field-unit marks.
inline bool field_type(u8 t) { return t <= 2 || (t >= 5 && t <= 9); }

inline bool direction_ok(u8 d) { return d >= 1 && d <= 16; }
inline bool owner_ok(u8 o) { return o <= 4 || o == kNoOwner; }

}  // namespace ov_core::render::unit_fields
