#include "combat/hit_common.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "combat/damage.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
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

// How far after a hit cell a unit covering it may stand (or enter).
constexpr u32 kReach = 0x101;

// The unit table is scanned eight records at a time: the same test on eight
// lanes of 16 bits, with the distances taken modulo 2^16 (which only adds
// cells lying far below the ones asked about, never leaves one out).
constexpr u32 kGroup = 8;
static_assert(mm::kUnitSlots % kGroup == 0);
using Lanes = u16 __attribute__((vector_size(2 * kGroup)));

// Whether one of the eight records from `r` may need the full test: its
// cell or the cell it enters lies 0 to `reach` after `first`, or its type is
// outside the domain.
bool group_may_cover(const u8* r, u16 first, u16 reach) {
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
  Lanes far{};
  Lanes types{};
  Lanes low{};
  for (u32 k = 0; k < kGroup; ++k) {
    hit[k] = first;
    far[k] = reach;
    types[k] = kUnitTypeCount;
    low[k] = 0xFF;
  }
  const auto may = ((at - hit) <= far) | ((entering - hit) <= far) | ((type & low) >= types);
  u64 words[2];
  static_assert(sizeof(may) == sizeof(words));
  std::memcpy(words, &may, sizeof(words));
  return (words[0] | words[1]) != 0;
}

// Whether the unit at `r` must be asked in full about a hit on a cell from
// `first` to `first + reach - kReach`: one of a known type covers nothing
// but its cell and the cell it enters, and for a four-cell type their west,
// north-west and north neighbours, so it may cover such a cell only when one
// of those two cells lies 0 to `reach` after `first`. One of a type outside
// the domain always is (it is refused there).
bool may_cover(const u8* r, u16 first, u32 reach) {
  const u8 type = r[unit::kType.offset];
  const u16 at = le::u16_at(r + unit::kCell.offset);
  const u16 entering = le::u16_at(r + unit::kNextCell.offset);
  return std::min(after(at, first), after(entering, first)) <= reach || type >= kUnitTypeCount;
}

// Whether the unit at `r` lives on the map: its slot is taken, it is not in
// state 4 and it is placed.
bool on_map(const u8* r) {
  const u8 state = r[unit::kState.offset];
  return state != 0 && state != 4 && r[unit::kPlaced.offset] != 0;
}

// What a hit on `cell` for class `cls` does to the unit at `r`: 0 it passes
// it over, 1 it may land on it, 2 it lands on it and the search ends (the
// unit flies).
Result<u32> asked(const u8* r, u16 cell, u32 cls) {
  // Most units stand far from the cell: this test reads no field the others
  // decide on and refuses nothing, so it comes first.
  if (!may_cover(r, cell, kReach)) return 0u;
  if (!on_map(r)) return 0u;
  const unit_step::Occupancy o{r[unit::kAltitude.offset], r[unit::kState.offset], r[unit::kType.offset],
                               le::u16_at(r + unit::kCell.offset), le::u16_at(r + unit::kNextCell.offset)};
  OV_ASSIGN(const u32 on, unit_step::occupies(o, cell, cls));
  if (on == 0) return 0u;
  return o.flying != 0 ? 2u : 1u;
}

// The unit table field by field, for a table that does not lie whole in one
// region.
Result<u16> victim_by_fields(MemoriaJogo& m, u16 cell, u32 cls) {
  u16 found = 0xFFFF;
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

}  // namespace

Result<u16> victim(MemoriaJogo& m, u16 cell, u32 cls) {
  // The unit table read in one view when it lies whole in one region, as a
  // loaded game's does: the same fields as field by field without a checked
  // access per field of every unit (every cell a shot hits asks this).
  const ByteView table = mm::unit_table_view(m).bytes;
  if (table.empty()) return victim_by_fields(m, cell, cls);
  u16 found = 0xFFFF;
  const u8* const first = table.data();
  const u8* const end = first + std::size_t{unit::kSize} * mm::kUnitSlots;
  for (const u8* group = first; group != end; group += std::size_t{unit::kSize} * kGroup) {
    if (!group_may_cover(group, cell, kReach)) continue;
    const u8* const group_end = group + std::size_t{unit::kSize} * kGroup;
    for (const u8* r = group; r != group_end; r += unit::kSize) {
      OV_ASSIGN(const u32 on, asked(r, cell, cls));
      if (on == 0) continue;
      found = static_cast<u16>((r - first) / unit::kSize);
      if (on == 2) return found;
    }
  }
  return found;
}

Result<u16> victim(MemoriaJogo& m, u16 cell, u32 cls, Nearby& nearby) {
  // The block's units are gathered with the distances of 16-bit lanes.
  const bool block =
      nearby.first_ <= cell && cell <= nearby.last_ && u32{nearby.last_} - nearby.first_ <= 0xFFFF - kReach;
  if (!block) return victim(m, cell, cls);
  const mm::UnitTableView view = mm::unit_table_view(m);
  if (view.bytes.empty()) return victim_by_fields(m, cell, cls);
  const u8* const first = view.bytes.data();
  if (!nearby.gathered_ || nearby.base_ != view.base || nearby.stamp_ != m.layout_stamp()) {
    // Every unit that may be asked in full about one of the block's cells and
    // lives on the map, in slot order: the ones victim() would ask about
    // any cell of the block, while the table stays as it is.
    const u32 reach = u32{nearby.last_} - nearby.first_ + kReach;
    const u8* const end = first + std::size_t{unit::kSize} * mm::kUnitSlots;
    u32 count = 0;
    for (const u8* group = first; group != end; group += std::size_t{unit::kSize} * kGroup) {
      if (!group_may_cover(group, nearby.first_, static_cast<u16>(reach))) continue;
      const u8* const group_end = group + std::size_t{unit::kSize} * kGroup;
      for (const u8* r = group; r != group_end; r += unit::kSize) {
        if (!may_cover(r, nearby.first_, reach) || !on_map(r)) continue;
        nearby.slots_[count++] = static_cast<u16>((r - first) / unit::kSize);
      }
    }
    nearby.count_ = count;
    nearby.base_ = view.base;
    nearby.stamp_ = m.layout_stamp();
    nearby.gathered_ = true;
  }
  u16 found = 0xFFFF;
  for (u32 k = 0; k < nearby.count_; ++k) {
    const u16 u = nearby.slots_[k];
    OV_ASSIGN(const u32 on, asked(first + std::size_t{unit::kSize} * u, cell, cls));
    if (on == 0) continue;
    found = u;
    if (on == 2) return found;
  }
  return found;
}

Status tally(MemoriaJogo& m, u32 a, u32 v) {
  if (a >= 4 || v >= 4) return {};
  const u32 at = mm::kAttackCounters + 20u * a + 4u * v;
  OV_ASSIGN(const u32 n, m.u32(at));
  return m.set_u32(at, n + 1u);
}

Status ally_hit(MemoriaJogo& m, u8 a, u8 v) {
  OV_ASSIGN(const u32 allied, economy::allied(m, a, v));
  if ((allied & 0xFF) != 0) {
    OV_TRY(economy::sympathy(m, v, a, 10));
    OV_TRY(economy::sympathy(m, v, a, 6));
    OV_TRY(message_boxes::reset_allie(m, a, v));
    OV_TRY(message_boxes::reset_allie(m, v, a));
  }
  return tally(m, a, v);
}

Status attack_alert(MemoriaJogo& m, u32 t, u8 type, u8 a, u8 v) {
  constexpr u32 kAlertPeriod = 200;  // frames
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  if (a == v || v != local) return {};
  OV_ASSIGN(const u32 now, m.u32(mm::kFrameCounter));
  OV_ASSIGN(const u32 last, m.u32(mm::kLastAttackTick));
  if (now >= last && now - last < kAlertPeriod) return {};
  OV_TRY(m.set_u32(mm::kLastAttackTick, now));
  OV_ASSIGN(const u16 home, m.get(t, unit::kNextCell));
  OV_TRY(m.set_u16(mm::kLastAttackCell, home));
  OV_TRY(player::sound(m, damage::kAlertSoundSite, 1, {0x50, (u32{type} << 16) | 0x700u, mm::kAlertSound, 0}, 1, 256));
  return {};
}

}  // namespace ov_core::hit_common
