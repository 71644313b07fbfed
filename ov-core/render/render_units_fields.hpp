// The unit record as the unit drawers read it: its fields, the small
// predicates the drawers share (full-body states, large types, direction
// groups) and reads of a record's bytes as the render pass handed them over.
#pragma once

#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"

namespace ov_core::render::unit_fields {

namespace mm = memory_map;

inline constexpr u32 kQueueCells = 10;  // the queued cells a record holds

inline constexpr u8 kEffectGrey = 0x02;
inline constexpr u8 kEffectFlicker = 0x04;
inline constexpr u8 kEffectArmour = 0x08;

inline constexpr u8 kNoOwner = 200;
inline constexpr u32 kGroundShadow = 10784;
inline constexpr u32 kSmallMarker = 10782;
inline constexpr u32 kLargeMarker = 10783;

// A record as the drawers read it, through the unit record's fields.
struct Unit {
  ByteView bytes;

  template <class T>
  T get(record::Field<T> field) const {
    return record::read(bytes, field);
  }
  // Entry `index` of an array field, the index kept below its count by the caller.
  template <class T, u32 N>
  T get(record::Array<T, N> field, u32 index) const {
    return get(record::Field<T>{field.offset + index * field.kSize});
  }
  // A field of the unit's bag.
  template <class T>
  T bag(record::Field<T> field) const {
    return get(record::Field<T>{unit::kBag.offset + field.offset});
  }
  template <class T, u32 N>
  T bag(record::Array<T, N> field, u32 index) const {
    return get(record::Field<T>{unit::kBag.offset + field.offset + index * field.kSize});
  }
  i32 offset_x() const { return static_cast<i8>(get(unit::kOffsetX)); }
  i32 offset_y() const { return static_cast<i8>(get(unit::kOffsetY)); }
  u8 owner() const { return get(unit::kOwner); }
  u8 type() const { return get(unit::kType); }
  u8 state() const { return get(unit::kState); }
  u8 direction() const { return get(unit::kDirection); }
  u8 frame() const { return get(unit::kFrame); }
  bool selected() const { return get(unit::kSelected) != 0; }
  bool carrying() const { return bag(bag::kCount) != 0; }
  // Direction group 0..7 (ceil(direction / 2) - 1); -1 for direction 0.
  i32 group() const { return (static_cast<i32>(direction()) + 1) / 2 - 1; }
};

// The states whose units show a whole body.
inline bool full_body_state(u8 s) {
  switch (s) {
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 13:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 23:
    case 30:
      return true;
    default:
      return false;
  }
}

// The types with the large selection marker.

// The types that carry food, experience and the field-unit marks.
inline bool field_type(u8 t) { return t <= 2 || (t >= 5 && t <= 9); }

// Types 18 and 19 fight on foot but have no standing or walking sprites of
// their own: they stand and walk on type 0's walking row (2082), eight frames
// a direction, with the body at their own anchor (18: 36, 48 and 19: 16, 16
// up and left of it). Their walk is longer or shorter than that row, so a
// frame is scaled onto it.
inline bool takes_foot_rows(u8 t) { return t == 18 || t == 19; }
inline constexpr u32 kFootWalk = 2082;
inline constexpr u32 kFootWalkRow = 8;
// Frame `frame` of an animation `count` frames long, on a row `row` long.
inline u32 row_frame(u32 frame, u32 count, u32 row) {
  const u32 scaled = count == 0 ? frame : frame * row / count;
  return scaled < row ? scaled : row - 1;
}

inline bool direction_ok(u8 d) { return d >= 1 && d <= 16; }
inline bool owner_ok(u8 o) { return o <= 4 || o == kNoOwner; }

}  // namespace ov_core::render::unit_fields
