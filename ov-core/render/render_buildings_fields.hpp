// The structure record as the building drawers read it: its fields, the
// building terrain words with their facade numbers, and reads of a record's
// bytes as the building pass handed them over.
#pragma once

#include <string_view>

#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "util/bytes.hpp"

namespace ov_core::render::building_fields {

namespace mm = memory_map;

inline constexpr u32 kBagEntries = 30;  // the entries a bag holds

inline constexpr u32 kNone = 0xFFFF;

// A record as the drawers read it, through the structure record's fields.
struct Building {
  ByteView bytes;

  template <class T>
  T get(record::Field<T> field) const {
    return record::read(bytes, field);
  }
  // A field of the structure's bag; entry `index` of an array field, the
  // index kept below its count by the caller.
  template <class T>
  T bag(record::Field<T> field) const {
    return get(record::Field<T>{structure::kBag.offset + field.offset});
  }
  template <class T, u32 N>
  T bag(record::Array<T, N> field, u32 index) const {
    return get(record::Field<T>{structure::kBag.offset + field.offset + index * field.kSize});
  }
  u8 owner() const { return get(structure::kOwner); }
  u8 status() const { return get(structure::kStatus); }
  u8 type() const { return get(structure::kType); }
  u16 damage() const { return get(structure::kDamage); }
  u16 progress() const { return get(structure::kProgress); }
  bool built() const { return status() >= 3 && status() <= 5; }
};

// The 19 building terrain words and their facade numbers.
struct FacadeWord {
  u16 word;
  u8 facade;
};
inline constexpr FacadeWord kFacadeWords[19] = {{0x2CB, 1},  {0x2ED, 2},  {0x2FB, 0},  {0x30D, 3},  {0x326, 13},
                                                {0x343, 5},  {0x35E, 14}, {0x37A, 16}, {0x388, 19}, {0x390, 17},
                                                {0x398, 4},  {0x3B0, 8},  {0x3CE, 15}, {0x3E1, 7},  {0x3F8, 18},
                                                {0x406, 10}, {0x40E, 21}, {0x42A, 6},  {0x436, 11}};

// The facade number of a building word; -1 for any other word.
inline i32 facade_number(u16 word) {
  for (const FacadeWord& f : kFacadeWords)
    if (f.word == word) return f.facade;
  return -1;
}

// Construction level r = build points x 200 / T, unsigned, taken to 16 bits.
inline u32 level(u32 progress, u32 time) { return ((progress * 200u) / time) & 0xFFFF; }

}  // namespace ov_core::render::building_fields

namespace ov_core::render {

// The sinking step of a structure being dismantled: three steps of the
// random permutation (written under `label`) shake the building and its
// bottom line; the clip is set from the top line, which rises with the
// sinking height, to the bottom line `height` pixels below the anchor, one
// column wider than the view. Returns where the building is pasted.
Result<Context::SinkPoint> sink_step(Context& c, i32 ax, i32 ay, u32 height, ByteView record, std::string_view label);

// One step of the random permutation, written back under `label`; the
// permutation's byte at the old index.
Result<u8> permutation_step(Context& c, std::string_view label);

// The construction time of a structure type.
Result<u32> construction_time(const Context& c, u32 type);

}  // namespace ov_core::render
