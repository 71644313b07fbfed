// The small per-unit routines of the unit step: the state-change message test,
// the automatic attack with its target search, reload, occupation and the
// release of the path finder's pending request.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "ai/group_messages.hpp"
#include "economy/economy_routines.hpp"
#include "services/ai_messages.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/record_reader.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/unit_orders.hpp"
#include "units/unit_step.hpp"
#include "util/arith.hpp"
#include "util/bytes.hpp"

namespace ov_core::unit_step {

namespace {

using memory_map::kPlayerRecordsCurrent;
constexpr u32 kAllianceMask = 6;  // u8 in a player record
using arith::low16;
using memory_map::kPathRequestA;
using memory_map::kPathRequestB;
using memory_map::kPathRequestUnit;
using memory_map::kPathRequestWord;
using memory_map::kReloadTimes;
using memory_map::kUnitMap;
constexpr u32 kUnitMapBytes = 2u * 256u * 256u;  // a u16 per cell

bool armed(u8 type) {
  static constexpr std::array<u8, 17> kArmed = {0, 1, 2, 3, 8, 11, 12, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};
  for (const u8 t : kArmed) {
    if (t == type) return true;
  }
  return false;
}

// Whether one of the four unit map entries (u16, little-endian) from `p`
// is an occupant's: its top two bits 01.
bool any_occupant(const u8* p) noexcept {
  const std::uint64_t word = le::u64_at(p);
  constexpr std::uint64_t kTop = 0xC000C000C000C000ull;
  constexpr std::uint64_t kOccupant = 0x4000400040004000ull;
  constexpr std::uint64_t kHigh = 0x8000800080008000ull;
  // Zero in an entry's top two bits exactly where they are 01; bit 15 of
  // each entry then tells whether either of them is set.
  const std::uint64_t t = (word & kTop) ^ kOccupant;
  return (~(t | (t << 1)) & kHigh) != 0;
}

// The unit table's scan for types 2 and 8 takes eight records at a time.
constexpr u32 kGroup = 8;
static_assert(memory_map::kUnitSlots % kGroup == 0);
using Lanes = u16 __attribute__((vector_size(2 * kGroup)));

// Whether the cell of one of the eight unit records from `r` lies in the
// square of cells x - rr to x + rr, y - rr to y + rr (differences taken
// modulo 2^16: a cell left of or above the square gives one above 2 rr).
bool group_near(const u8* r, i32 x, i32 y, i32 rr) {
  Lanes column{};
  Lanes row{};
  for (u32 k = 0; k < kGroup; ++k) {
    const u16 cell = le::u16_at(r + std::size_t{unit::kSize} * k + unit::kCell.offset);
    column[k] = static_cast<u16>(cell & 0xFFu);
    row[k] = static_cast<u16>(cell >> 8);
  }
  Lanes left{};
  Lanes top{};
  Lanes side{};
  for (u32 k = 0; k < kGroup; ++k) {
    left[k] = static_cast<u16>(x - rr);
    top[k] = static_cast<u16>(y - rr);
    side[k] = static_cast<u16>(2 * rr);
  }
  const auto near = ((column - left) <= side) & ((row - top) <= side);
  std::uint64_t words[2];
  static_assert(sizeof(near) == sizeof(words));
  std::memcpy(words, &near, sizeof(words));
  return (words[0] | words[1]) != 0;
}

}  // namespace

Result<u32> test_message(MemoriaJogo& mem, u32 u) {
  if (u >= memory_map::kUnitSlots)
    return unported("iagMessTestSendMessageEngin unit outside unit table", addr::kProvider);
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  return test_message(mem, u, r);
}

Result<u32> test_message(MemoriaJogo& mem, u32 u, u32 r) {
  // Nothing to tell unless the state or the watched byte changed.
  u8 state = 0;
  u8 watched = 0;
  {
    const record::Reader<unit::kSize> fields(mem, r);
    OV_ASSIGN(const bool due, message_due(fields));
    if (!due) return 0u;
    OV_ASSIGN(state, fields.get(unit::kState));
    OV_ASSIGN(watched, fields.get(unit::kWorkStep));
  }
  // Remember what was told.
  OV_TRY(mem.put(r, unit::kSeenState, state));
  OV_TRY(mem.put(r, unit::kSeenWorkStep, watched));
  // The AI of a computer player hears of the change through the unit's group.
  OV_ASSIGN(const u8 owner, mem.get(r, unit::kOwner));
  if (owner <= 3) {
    OV_ASSIGN(const u32 type, economy::player_type(mem, owner));
    OV_ASSIGN(const u32 group, mem.get(r, unit::kGroup));
    if (type == 2 && group != 0xFFFFFFFFu) OV_TRY(group_messages::continue_descriptor_with_city(mem, u));
  }
  return 0u;
}

Result<u32> automatic_attack(MemoriaJogo& mem, u32 u, u32 r, u8 /*owner*/, u8 type) {
  OV_ASSIGN(const u8 state, mem.get(r, unit::kState));
  OV_ASSIGN(const bool due, attack_due(mem, u, state));
  if (!due) return 0u;
  // Nothing is written before the target search.
  const record::Reader<unit::kSize> fields(mem, r);
  // Only armed units with an owner.
  OV_ASSIGN(const u8 owner, fields.get(unit::kOwner));
  OV_ASSIGN(const u8 current, fields.get(unit::kType));
  if (owner == 200 || !armed(current)) return 0u;
  OV_ASSIGN(const u32 player_type, economy::player_type(mem, owner));
  // Not while in state 1 or 19.
  OV_ASSIGN(const u8 now, fields.get(unit::kState));
  if (now == 1 || now == 19) return 0u;
  // Types 14 and 16 only when their attack is switched on.
  if (type == 16 || type == 14) {
    OV_ASSIGN(const u8 enabled, fields.get(unit::kCharge));
    if (enabled == 0) return 0u;
  }
  // The target in range, if any.
  OV_ASSIGN(const u32 target, find_target(mem, u));
  if (target == 0xFFFFu) return 0u;
  // A computer player's AI hears of it.
  if ((player_type & 0xFFu) == 2) {
    OV_TRY(ai_messages::unit_message(mem, u, 'I', target));
    return 0u;
  }
  if (now == 7) OV_TRY(unit_orders::attack(mem, static_cast<u16>(u), 1, static_cast<u16>(target)));
  return 0u;
}

Result<bool> allied(const MemoriaJogo& mem, u32 a, u32 b) {
  const u32 x = a & 0xFFu;
  const u32 y = b & 0xFFu;
  if (x == y) return true;
  if (x > 4 || y > 4) return false;
  OV_ASSIGN(const u32 records, mem.u32(kPlayerRecordsCurrent));
  OV_ASSIGN(const u8 mask, mem.u8(records + alliance::kSize * x + kAllianceMask));
  return ((mask >> y) & 1u) != 0;
}

// Fields of unit records, read from the unit table's view when it lies in
// one region, else through the image: the same values either way. For scans
// that write nothing.
class UnitFields {
 public:
  explicit UnitFields(const MemoriaJogo& mem) : mem_(mem), table_(memory_map::unit_table_view(mem)) {}
  // Inlined always, as record::Reader's reads are: a read from the view is
  // then a load, its success known at once.
  __attribute__((always_inline)) Result<u32> record(u32 unit) const {
    if (in_view(unit)) return table_.base + unit::kSize * unit;
    return unit_record(mem_, unit);
  }
  // Fields of the record `record(unit)` gave.
  __attribute__((always_inline)) Result<u8> u8_at(u32 unit, u32 record, record::Field<u8> field) const {
    if (in_view(unit)) return table_.bytes[record - table_.base + field.offset];
    return mem_.get(record, field);
  }
  __attribute__((always_inline)) Result<u16> u16_at(u32 unit, u32 record, record::Field<u16> field) const {
    if (in_view(unit)) return le::u16_at(table_.bytes.data() + (record - table_.base + field.offset));
    return mem_.get(record, field);
  }
  // Record 0 of the whole table in the view, or null when the table is read
  // through the image.
  const u8* table() const noexcept { return table_.bytes.empty() ? nullptr : table_.bytes.data(); }

 private:
  bool in_view(u32 unit) const noexcept { return !table_.bytes.empty() && unit < memory_map::kUnitSlots; }
  const MemoriaJogo& mem_;
  memory_map::UnitTableView table_;
};

Result<u32> find_target(MemoriaJogo& mem, u32 u) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  const record::Reader<unit::kSize> fields(mem, r);
  OV_ASSIGN(const u8 t, fields.get(unit::kType));
  OV_ASSIGN(const u8 o, fields.get(unit::kOwner));
  OV_ASSIGN(const u16 cell, fields.get(unit::kCell));
  OV_ASSIGN(const u8 range, fields.get(unit::kSightRadius));
  const i32 x = cell & 0xFF;
  const i32 y = cell >> 8;
  const i32 rr = range;

  // The scans below write nothing: the unit table is read in one view, and
  // each alliance answer is kept for the owners met again (0: not asked yet,
  // else 1 + the answer).
  const UnitFields units(mem);
  std::array<u8, 256> mine_with{};   // allied(o, other)
  std::array<u8, 256> other_with{};  // allied(other, o)
  const auto kept_answer = [&mem](u8& known, u32 a, u32 b) -> Result<bool> {
    if (known == 0) {
      OV_ASSIGN(const bool friends, allied(mem, a, b));
      known = friends ? 2 : 1;
    }
    return known == 2;
  };

  // Types 2 and 8 take the first qualifying unit in table order.
  const auto qualifies = [&](u8 oi) -> Result<bool> {
    if (oi == o) return false;
    if (o != 4 && oi != 4) {
      if (o == 200 || oi == 200) return false;
      OV_ASSIGN(const bool friends, kept_answer(mine_with[oi], o, oi));
      return !friends;
    }
    return oi != 200;
  };
  // The alliance byte of owner o, when o is a player whose alliance answers
  // come from it: every answer the scan may ask then reads that byte, so
  // with it read once none can fail and each unit's tests may come in any
  // order (the first unit passing them all wins either way).
  const bool table_scan = (t == 2 || t == 8) && units.table() != nullptr;
  bool answers_known = o > 3;
  u8 mask = 0;
  if (table_scan && o <= 3) {
    if (const auto records = mem.u32(kPlayerRecordsCurrent)) {
      if (const auto byte = mem.u8(*records + alliance::kSize * o + kAllianceMask)) {
        mask = *byte;
        answers_known = true;
      }
    }
  }
  if (table_scan && answers_known) {
    // What qualifies() answers, without the kept answers.
    const auto enemy = [o, mask](u8 oi) {
      if (oi == o) return false;
      if (o != 4 && oi != 4) {
        if (o == 200 || oi == 200) return false;
        if (o > 4 || oi > 4) return true;
        return ((mask >> oi) & 1u) == 0;
      }
      return oi != 200;
    };
    // The whole table in the view, eight records at a time: a group none of
    // whose cells lies in the square around the unit's cell is passed over
    // (a unit in range lies in it); the others are tested record by record.
    const u8* const first = units.table();
    const i32 reach = rr * rr;
    for (u32 g = 0; g < memory_map::kUnitSlots; g += kGroup) {
      if (!group_near(first + std::size_t{unit::kSize} * g, x, y, rr)) continue;
      for (u32 i = g; i < g + kGroup; ++i) {
        const u8* ri = first + std::size_t{unit::kSize} * i;
        const u16 celli = le::u16_at(ri + unit::kCell.offset);
        const i32 dx = x - (celli & 0xFF);
        const i32 dy = y - (celli >> 8);
        if (dx * dx + dy * dy > reach) continue;
        const u8 si = ri[unit::kState.offset];
        if (si == 0 || si == 4 || ri[unit::kPlaced.offset] == 0) continue;
        if (!enemy(ri[unit::kOwner.offset])) continue;
        const u8 ti = ri[unit::kType.offset];
        if (ti == 10 || ti == 17) continue;
        return i;
      }
    }
  } else if (table_scan) {
    // The whole table in the view: each record's bytes straight.
    const u8* ri = units.table();
    for (u32 i = 0; i < memory_map::kUnitSlots; ++i, ri += unit::kSize) {
      const u8 si = ri[unit::kState.offset];
      if (si == 0 || si == 4 || ri[unit::kPlaced.offset] == 0) continue;
      OV_ASSIGN(const bool enemy, qualifies(ri[unit::kOwner.offset]));
      if (!enemy) continue;
      const u8 ti = ri[unit::kType.offset];
      if (ti == 10 || ti == 17) continue;
      const u16 celli = le::u16_at(ri + unit::kCell.offset);
      const i32 dx = x - (celli & 0xFF);
      const i32 dy = y - (celli >> 8);
      if (dx * dx + dy * dy <= rr * rr) return i;
    }
  } else if (t == 2 || t == 8) {
    for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
      OV_ASSIGN(const u32 ri, units.record(i));
      OV_ASSIGN(const u8 si, units.u8_at(i, ri, unit::kState));
      if (si == 0 || si == 4) continue;
      OV_ASSIGN(const u8 ci, units.u8_at(i, ri, unit::kPlaced));
      if (ci == 0) continue;
      OV_ASSIGN(const u8 oi, units.u8_at(i, ri, unit::kOwner));
      OV_ASSIGN(const bool enemy, qualifies(oi));
      if (!enemy) continue;
      OV_ASSIGN(const u8 ti, units.u8_at(i, ri, unit::kType));
      if (ti == 10 || ti == 17) continue;
      OV_ASSIGN(const u16 celli, units.u16_at(i, ri, unit::kCell));
      const i32 dx = x - (celli & 0xFF);
      const i32 dy = y - (celli >> 8);
      if (dx * dx + dy * dy <= rr * rr) return i;
    }
  }

  // The nearest occupant of the unit map within range.
  OV_ASSIGN(const u32 map, mem.u32(kUnitMap));
  const i32 row_first = std::max(0, y - rr);
  const i32 row_last = std::min(255, y + rr);
  const i32 col_first = std::max(0, x - rr);
  const i32 col_last = std::min(255, x + rr);
  u32 best = 0xFFFFu;
  u32 kept = 0xFFFFu;
  // The cell (xx, yy) whose unit map entry is `entry`: its occupant kept
  // when it is an enemy nearer than the one kept.
  const auto consider = [&](i32 xx, i32 yy, u16 entry) -> Status {
    if ((entry & 0xC000u) != 0x4000u) return {};
    const u32 h = (entry >> 3) & 0x7FFu;
    if (h >= memory_map::kUnitSlots) return unported("EnginTrouveCible occupant outside unit table", 0x453F74);
    OV_ASSIGN(const u32 rh, units.record(h));
    OV_ASSIGN(const u8 oh, units.u8_at(h, rh, unit::kOwner));
    if (oh == 200) return {};
    OV_ASSIGN(const bool friends, kept_answer(other_with[oh], oh, o));
    if (friends) return {};
    OV_ASSIGN(const u8 th, units.u8_at(h, rh, unit::kType));
    if (th == 10 || th == 17 || (th == 16 && t != 2 && t != 8)) return {};
    const u32 d = static_cast<u32>((x - xx) * (x - xx) + (y - yy) * (y - yy)) & 0xFFFFu;
    if (d <= static_cast<u32>(rr * rr) && d < best) {
      best = d;
      kept = h;
    }
    return {};
  };
  // The whole map in one view when it lies in one region.
  const auto whole = mem.read(map, kUnitMapBytes);
  for (i32 yy = row_first; yy <= row_last; ++yy) {
    // The row's entries in one view when they lie in one region; else cell by
    // cell, failing at the first undeclared one.
    const u32 row = map + 2u * static_cast<u32>(col_first + 256 * yy);
    const u8* entries = nullptr;
    if (whole) {
      entries = whole->data() + 2u * static_cast<u32>(col_first + 256 * yy);
    } else if (const auto bytes = mem.read(row, 2u * static_cast<u32>(col_last - col_first + 1))) {
      entries = bytes->data();
    }
    // An occupant's entry holds 01 in its top two bits: the row's entries
    // are tested four at a time, and only a group with one is gone through.
    i32 xx = col_first;
    if (entries != nullptr) {
      for (; xx + 3 <= col_last; xx += 4) {
        if (!any_occupant(entries + 2 * (xx - col_first))) continue;
        for (i32 k = 0; k < 4; ++k) OV_TRY(consider(xx + k, yy, le::u16_at(entries + 2 * (xx + k - col_first))));
      }
    }
    for (; xx <= col_last; ++xx) {
      u16 entry = 0;
      if (entries != nullptr) {
        entry = le::u16_at(entries + 2 * (xx - col_first));
      } else {
        OV_ASSIGN(entry, mem.u16(map + 2u * static_cast<u32>(xx + 256 * yy)));
      }
      OV_TRY(consider(xx, yy, entry));
    }
  }
  return kept;
}

Result<u32> reload(MemoriaJogo& mem, u32 u) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  record::Live<unit::kSize> record(mem, r);
  const record::Reader<unit::kSize> fields = record.reads();
  OV_ASSIGN(const u8 t, fields.get(unit::kType));
  OV_ASSIGN(const u8 o, fields.get(unit::kOwner));
  return reload(mem, fields, t, o);
}

Result<u32> reload(MemoriaJogo& mem, const record::Reader<unit::kSize>& fields, u8 t, u8 o) {
  const u32 r = fields.base();
  // Everything is read before the one write: the type's reload time and the
  // owner's reload bonus (a player's; the monsters and nobody have none).
  const u32 time_at = kReloadTimes + unit_type::kSize * t;
  u16 time = 0;
  u32 bonus = 0;
  bool read = false;
  if (o != 4 && o != 200) {
    // Both lie in the program's data: read in one view when they lie in one
    // region, as in a loaded game.
    static_assert(unit_bonus::kRead[3].offset == unit_bonus::kReload.offset && unit_bonus::kRead[3].size == 2);
    const u32 bonus_at = economy::bonus_entry(o, t) + unit_bonus::kReload.offset;
    const u32 first = std::min(time_at, bonus_at);
    const u32 end = std::max(time_at, bonus_at) + 2u;
    if (const auto view = mem.read(first, end - first)) {
      time = le::u16_at(view->data() + (time_at - first));
      bonus = le::u16_at(view->data() + (bonus_at - first));
      read = true;
    }
  }
  if (!read) {
    OV_ASSIGN(time, mem.u16(time_at));
    OV_ASSIGN(bonus, economy::bonus(mem, o, t, 3, r));
  }
  // Count up while short of the type's time less the bonus.
  const i32 wait = static_cast<i32>(time) - static_cast<i32>(low16(bonus));
  OV_ASSIGN(const u16 counter, fields.get(unit::kReload));
  if (wait > static_cast<i32>(counter)) OV_TRY(mem.put(r, unit::kReload, static_cast<u16>(counter + 1u)));
  return 0u;
}

Result<u32> release_selection(MemoriaJogo& mem, u32 u) {
  OV_ASSIGN(const u16 holder, mem.u16(kPathRequestUnit));
  if (holder != low16(u)) return 0u;
  OV_TRY(mem.set_u8(kPathRequestA, 0));
  OV_TRY(mem.set_u8(kPathRequestB, 0));
  OV_TRY(mem.set_u16(kPathRequestUnit, 0xFFFF));
  OV_TRY(mem.set_u32(kPathRequestWord, 0));
  return 0u;
}

Result<u32> occupies(MemoriaJogo& mem, u32 u, u32 c, u32 kind) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  const record::Reader<unit::kSize> fields(mem, r);
  OV_ASSIGN(const u8 flying, fields.get(unit::kAltitude));
  OV_ASSIGN(const u8 state, fields.get(unit::kState));
  OV_ASSIGN(const u8 t, fields.get(unit::kType));
  OV_ASSIGN(const u16 cell, fields.get(unit::kCell));
  OV_ASSIGN(const u16 entering, fields.get(unit::kNextCell));
  return occupies({flying, state, t, cell, entering}, c, kind);
}

Result<u32> occupies(const Occupancy& o, u32 c, u32 kind) {
  // Only units of the layer asked about.
  if ((o.flying != 0 && kind == 1) || (o.flying == 0 && kind == 2)) return 0u;
  // A unit in state 14 holds no cell.
  if (o.state == 14) return 0u;
  if (o.type >= kUnitTypeCount) return unported("EnginOccupeCase type outside domain", 0x44246E);
  // Four-cell types cover the cell and its west, north-west and north neighbours.
  const bool large = is_large(o.type);
  static constexpr std::array<i32, 4> kOffsets = {0, 1, 0x101, 0x100};
  const std::size_t n = large ? 4 : 1;
  for (const u16 at : {o.cell, o.entering}) {
    for (std::size_t k = 0; k < n; ++k) {
      if (static_cast<i32>(at) - kOffsets[k] == static_cast<i32>(c)) return 1u;
    }
  }
  return 0u;
}

}  // namespace ov_core::unit_step
