#include "ai/structure_with_room.hpp"

#include <array>

#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"

namespace ov_core::structure_with_room {

namespace {

namespace mm = memory_map;

constexpr u16 kUnset = 0xFFFF;
constexpr u8 kUnitCode = 1;
constexpr u32 kTypeSite = 0x4809BC;
constexpr u32 kListSite = 0x480A0C;

// Units that do not count toward a structure's load.

// "BagAccepte" as the legacy rule asks it: a size of 1 (edx) for code 0 (ecx).
Result<bool> takes_one_more(MemoriaJogo& m, u32 bag) { return bags::accepts(m, bag, 1, 0); }

// The bag's entries up to its capacity that hold a counted unit. A capacity
// above the bag's thirty entries would read the record's other fields as
// entries: only the entries are read.
Result<u16> load(MemoriaJogo& m, u32 bag) {
  OV_ASSIGN(const u16 capacity, m.get(bag, bag::kCapacity));
  const u32 entries = capacity < bag::kEntries ? capacity : bag::kEntries;
  u16 n = 0;
  for (u32 i = 0; i < entries; ++i) {
    OV_ASSIGN(const u8 code, m.u8(bag + bag::kCodes.offset + i));
    if (code != kUnitCode) continue;
    OV_ASSIGN(const u16 unit, m.u16(bag + bag::kValues.offset + 2 * i));
    OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if (!is_non_troop(type)) ++n;
  }
  return n;
}

}  // namespace

Result<u32> not_full(MemoriaJogo& m, u32 player) {
  std::array<u16, kStructureTypeCount> kept{};
  std::array<u16, kStructureTypeCount> least{};
  kept.fill(kUnset);
  least.fill(kUnset);
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 record, mm::structure_record(s));
    OV_ASSIGN(const u8 owner, m.get(record, structure::kOwner));
    if (owner != (player & 0xFFu)) continue;
    const u32 bag = record + structure::kBag.offset;
    OV_ASSIGN(const bool room, takes_one_more(m, bag));
    if (!room) continue;
    OV_ASSIGN(const u16 n, load(m, bag));
    OV_ASSIGN(const u8 type, m.get(record, structure::kType));
    if (type >= kStructureTypeCount)
      return unported("I_DonneBatimentPasPlein structure type outside the stack arrays", kTypeSite);
    if (n < least[type]) {
      kept[type] = static_cast<u16>(s);
      least[type] = n;
    }
  }
  OV_ASSIGN(const u32 count, m.u32(mm::kRoomListCount));
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u32 type, m.u32(mm::kRoomList + 4 * i));
    if (type >= kStructureTypeCount)
      return unported("I_DonneBatimentPasPlein list type outside the stack arrays", kListSite);
    if (kept[type] != kUnset) return u32{kept[type]};
  }
  return kNone;
}

}  // namespace ov_core::structure_with_room
