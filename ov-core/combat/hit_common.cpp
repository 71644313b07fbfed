#include "combat/hit_common.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/unit_voices.hpp"
#include "state/codes.hpp"
#include "state/registers.hpp"
#include "state/unit_record.hpp"
#include "units/structure_cells.hpp"
#include "units/unit_step.hpp"

namespace ov_core::hit_common {

namespace mm = memory_map;

Status unit_sound(MemoriaJogo& m, u16 u, u32 r, u32 site, u32 code) {
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  OV_ASSIGN(const u32 seen, core_routines::cell_test(m, cell, local, core_routines::CellTest::TerrainEstDecouvert));
  if ((seen & 0xFFu) == 0) return {};
  OV_ASSIGN(const u32 volume, unit_voices::unit_volume(m, u));
  OV_TRY(m.put(r, unit::kSoundMark, 0));
  OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
  if (handle != 0xFFFFFFFFu) return {};
  OV_TRY(player::sound(m, site, 1, {0x50, code, r + unit::kSound.offset, 0}, 1, volume));
  return {};
}

Result<u16> shelter(MemoriaJogo& m, u16 cell, u8 owner) {
  state::Registers r;
  r.eax = cell;
  r.ecx = owner;
  OV_ASSIGN(const state::Registers out, structure_cells::nearest_cave(m, r));
  return static_cast<u16>(out.eax);
}

namespace {

// How far `at` lies after `cell`, as an unsigned number: a unit whose cell
// (or the cell it enters) is `at` may cover `cell` only when it is at most
// 0x101.
u32 after(u32 at, u16 cell) { return static_cast<u32>(static_cast<i32>(at) - i32{cell}); }

// The unit table is scanned eight records at a time: the same test on eight
// lanes of 16 bits, with the distances taken modulo 2^16 (which only adds
// cells 0 to 0x100 lying far below the hit one, never leaves one out).
constexpr u32 kGroup = 8;
static_assert(mm::kUnitSlots % kGroup == 0);
using Lanes = u16 __attribute__((vector_size(2 * kGroup)));

// Whether one of the eight records from `r` may need the full test: its
// cell or the cell it enters lies 0 to 0x101 after `cell`, or its type is
// outside the domain.
bool group_may_cover(const u8* r, u16 cell) {
  Lanes at{};
  Lanes entering{};
  Lanes type{};
  for (u32 k = 0; k < kGroup; ++k) {
    const u8* u = r + std::size_t{unit::kSize} * k;
    at[k] = le::u16_at(u + unit::kCell.offset);
    entering[k] = le::u16_at(u + unit::kNextCell.offset);
    // The type with the byte after it, taken off in the lanes at once.
    type[k] = le::u16_at(u + unit::kType.offset);
  }
  Lanes hit{};
  Lanes reach{};
  Lanes types{};
  Lanes low{};
  for (u32 k = 0; k < kGroup; ++k) {
    hit[k] = cell;
    reach[k] = 0x101;
    types[k] = kUnitTypeCount;
    low[k] = 0xFF;
  }
  const auto may = ((at - hit) <= reach) | ((entering - hit) <= reach) | ((type & low) >= types);
  u64 words[2];
  static_assert(sizeof(may) == sizeof(words));
  std::memcpy(words, &may, sizeof(words));
  return (words[0] | words[1]) != 0;
}

}  // namespace

Result<u16> victim(MemoriaJogo& m, u16 cell, u32 cls) {
  u16 found = 0xFFFF;
  // The unit table read in one view when it lies whole in one region, as a
  // loaded game's does: the same fields as below without a checked access per
  // field of every unit (every cell a shot hits asks this).
  const ByteView table = mm::unit_table_view(m).bytes;
  if (!table.empty()) {
    const u8* const first = table.data();
    const u8* const end = first + std::size_t{unit::kSize} * mm::kUnitSlots;
    for (const u8* group = first; group != end; group += std::size_t{unit::kSize} * kGroup) {
      if (!group_may_cover(group, cell)) continue;
      const u8* const group_end = group + std::size_t{unit::kSize} * kGroup;
      for (const u8* r = group; r != group_end; r += unit::kSize) {
        // Most units stand far from the cell: one of a known type covers
        // nothing but its cell and the cell it enters, and for a four-cell
        // type their west, north-west and north neighbours, so neither of
        // those cells lies 0 to 0x101 after the hit one. Any other unit is
        // asked in full (one of a type outside the domain is refused there).
        // This test reads no field the others decide on and refuses nothing,
        // so it comes first: it is the one almost every unit fails.
        const u8 type = r[unit::kType.offset];
        const u16 at = le::u16_at(r + unit::kCell.offset);
        const u16 entering = le::u16_at(r + unit::kNextCell.offset);
        if (std::min(after(at, cell), after(entering, cell)) > 0x101u && type < kUnitTypeCount) continue;
        const u8 state = r[unit::kState.offset];
        if (state == 0 || state == 4 || r[unit::kPlaced.offset] == 0) continue;
        const unit_step::Occupancy o{r[unit::kAltitude.offset], state, type, at, entering};
        OV_ASSIGN(const u32 on, unit_step::occupies(o, cell, cls));
        if (on == 0) continue;
        found = static_cast<u16>((r - first) / unit::kSize);
        if (o.flying != 0) return found;
      }
    }
    return found;
  }
  for (u16 u = 0; u < mm::kUnitSlots; ++u) {
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u8 state, m.get(r, unit::kState));
    if (state == 0 || state == 4) continue;
    OV_ASSIGN(const u8 placed, m.get(r, unit::kPlaced));
    if (placed == 0) continue;
    OV_ASSIGN(const u32 on, unit_step::occupies(m, u, cell, cls));
    if (on == 0) continue;
    found = u;
    OV_ASSIGN(const u8 height, m.get(r, unit::kAltitude));
    if (height != 0) break;
  }
  return found;
}

Status tally(MemoriaJogo& m, u32 a, u32 v) {
  if (a >= 4 || v >= 4) return {};
  const u32 at = mm::kAttackCounters + 20u * a + 4u * v;
  OV_ASSIGN(const u32 n, m.u32(at));
  return m.set_u32(at, n + 1u);
}

}  // namespace ov_core::hit_common
