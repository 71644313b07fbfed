// The structure record as the building drawers read it: field offsets, the
// building terrain words with their facade numbers, and reads of a record's
// bytes as the building pass handed them over.
#pragma once

#include "render/render.hpp"
#include "render/render_internal.hpp"
#include "state/memory_map.hpp"
#include <string_view>

#include "util/bytes.hpp"

namespace ov_core::render::building_fields {

namespace mm = memory_map;

inline constexpr u32 kCell = mm::kStructureCell;                             // u16: anchor (top-left) cell
inline constexpr u32 kOwner = mm::kStructureOwner;                           // u8: 0..4, 200 none
inline constexpr u32 kStatus = mm::kStructureStatus;                         // u8: 3 sinking, 4 and 5 standing
inline constexpr u32 kDamage = mm::kStructureDamage;                         // u16
inline constexpr u32 kType = mm::kStructureType;                             // u8: 0..21
inline constexpr u32 kProgress = mm::kStructureProgress;                     // u16: build points
inline constexpr u32 kBagCount = mm::kStructureBag + mm::kBagCount;          // u16
inline constexpr u32 kBagCapacity = mm::kStructureBag + mm::kBagCapacity;    // u16
inline constexpr u32 kBagValues = mm::kStructureBag + mm::kBagValues;        // thirty u16
inline constexpr u32 kBagCodes = mm::kStructureBag + mm::kBagCodes;          // thirty u8; 1 a unit
inline constexpr u32 kBagEntries = 30;                                       // the entries a bag holds
inline constexpr u32 kWorking = 116;                                         // u8: a unit inside is handled
inline constexpr u32 kAssembling = 117;                                      // u8: a vehicle is assembled
inline constexpr u32 kFrame = 118;                                           // u8: door or animation frame
inline constexpr u32 kGrowth = mm::kStructureWord120;                        // u16: population growth, 0xFFFF none
inline constexpr u32 kVehicleType = 123;                                     // u8: 11..15
inline constexpr u32 kPartWord124 = 124;                                     // u16: wall shape; part word
inline constexpr u32 kWorkCounter = 126;                                     // u16; part word
inline constexpr u32 kOffsetX = 128;                                         // i16: vehicle or unit offset; part word
inline constexpr u32 kOffsetY = 130;                                         // i16: also the upgrade progress
inline constexpr u32 kSinking = mm::kStructureWord132;                       // u16: sinking height
inline constexpr u32 kHandledUnit = 136;                                     // u16: 0xFFFF none
inline constexpr u32 kDirection = 138;                                       // u8

inline constexpr u32 kNone = 0xFFFF;

// A record as the drawers read it: bytes by offset, little-endian words.
struct Building {
  ByteView bytes;

  u8 b(u32 offset) const { return bytes[offset]; }
  u16 w(u32 offset) const { return le::u16_at(bytes.data() + offset); }
  i32 sw(u32 offset) const { return static_cast<i16>(w(offset)); }
  u8 owner() const { return bytes[kOwner]; }
  u8 status() const { return bytes[kStatus]; }
  u8 type() const { return bytes[kType]; }
  u16 damage() const { return w(kDamage); }
  u16 progress() const { return w(kProgress); }
  bool built() const { return status() >= 3 && status() <= 5; }
};

// The 19 building terrain words and their facade numbers.
struct FacadeWord {
  u16 word;
  u8 facade;
};
inline constexpr FacadeWord kFacadeWords[19] = {
    {0x2CB, 1},  {0x2ED, 2},  {0x2FB, 0},  {0x30D, 3},  {0x326, 13}, {0x343, 5},  {0x35E, 14},
    {0x37A, 16}, {0x388, 19}, {0x390, 17}, {0x398, 4},  {0x3B0, 8},  {0x3CE, 15}, {0x3E1, 7},
    {0x3F8, 18}, {0x406, 10}, {0x40E, 21}, {0x42A, 6},  {0x436, 11}};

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
Result<Context::SinkPoint> sink_step(Context& c, i32 ax, i32 ay, u32 height, ByteView record,
                                     std::string_view label);

// One step of the random permutation, written back under `label`; the
// permutation's byte at the old index.
Result<u8> permutation_step(Context& c, std::string_view label);

// The construction time of a structure type.
Result<u32> construction_time(const Context& c, u32 type);

}  // namespace ov_core::render
