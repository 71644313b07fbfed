// The target search's fast path: what target_search.cpp's plain rule does,
// with the unit table read in one view, each alliance answer kept for the
// owners met again, the table scan of types 2 and 8 passing over eight
// records at a time none of which stands near, and the unit map's rows
// tested four entries at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/record_reader.hpp"
#include "state/unit_record.hpp"
#include "units/target_search.hpp"
#include "units/unit_step.hpp"
#include "util/bytes.hpp"

namespace ov_core::unit_step {

namespace {

using target_search::never_target;
using target_search::scans_table;

constexpr u32 kUnitMapBytes = 2u * 256u * 256u;  // a u16 per cell

// Whether one of the four unit map entries (u16, little-endian) from `p`
// is an occupant's: its top two bits 01.
bool any_occupant(const u8* p) noexcept {
  const std::uint64_t word = le::u64_at(p);
  constexpr std::uint64_t kTop = 0xC000C000C000C000ull;
  constexpr std::uint64_t kOccupant = 0x4000400040004000ull;
  constexpr std::uint64_t kHigh = 0x8000800080008000ull;
  static_assert(target_search::kOccupantMask == 0xC000 && target_search::kOccupant == 0x4000);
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

// The unit searching: its type, owner, cell and range.
struct Seeker {
  u8 type = 0;
  u8 owner = 0;
  i32 x = 0;
  i32 y = 0;
  i32 range = 0;
};

// The alliance answers of a search, each kept for the owners met again
// (0: not asked yet, else 1 + the answer).
class KeptAnswers {
 public:
  explicit KeptAnswers(const MemoriaJogo& mem) : mem_(mem) {}
  // allied(seeker's owner, other), for the table scan.
  Result<bool> mine_with(u8 own, u8 other) { return kept(mine_with_[other], own, other); }
  // allied(other, seeker's owner), for the unit map.
  Result<bool> other_with(u8 other, u8 own) { return kept(other_with_[other], other, own); }

 private:
  Result<bool> kept(u8& known, u32 a, u32 b) {
    if (known == 0) {
      OV_ASSIGN(const bool friends, allied(mem_, a, b));
      known = friends ? 2 : 1;
    }
    return known == 2;
  }
  const MemoriaJogo& mem_;
  std::array<u8, 256> mine_with_{};
  std::array<u8, 256> other_with_{};
};

// Whether the table scan takes a unit of owner `oi`, as the plain rule's
// test answers, with the alliance answers kept.
Result<bool> qualifies(const Seeker& s, KeptAnswers& answers, u8 oi) {
  const u8 o = s.owner;
  if (oi == o) return false;
  if (o != owner::kMonsters && oi != owner::kMonsters) {
    if (o == owner::kNobody || oi == owner::kNobody) return false;
    OV_ASSIGN(const bool friends, answers.mine_with(o, oi));
    return !friends;
  }
  return oi != owner::kNobody;
}

// The table scan over the whole table in the view, when every alliance
// answer it may ask comes from the seeker's alliance byte `mask` (or none
// does): eight records at a time, a group none of whose cells lies in the
// square around the seeker's cell passed over (a unit in range lies in it),
// the others tested record by record. Nothing can fail, so each unit's
// tests may come in any order: the first unit passing them all wins.
std::optional<u32> scan_groups(const u8* first, const Seeker& s, u8 mask) {
  const u8 o = s.owner;
  // What qualifies() answers, without the kept answers.
  const auto enemy = [o, mask](u8 oi) {
    if (oi == o) return false;
    if (o != owner::kMonsters && oi != owner::kMonsters) {
      if (o == owner::kNobody || oi == owner::kNobody) return false;
      if (o > owner::kMonsters || oi > owner::kMonsters) return true;
      return ((mask >> oi) & 1u) == 0;
    }
    return oi != owner::kNobody;
  };
  const i32 reach = s.range * s.range;
  for (u32 g = 0; g < memory_map::kUnitSlots; g += kGroup) {
    if (!group_near(first + std::size_t{unit::kSize} * g, s.x, s.y, s.range)) continue;
    for (u32 i = g; i < g + kGroup; ++i) {
      const u8* ri = first + std::size_t{unit::kSize} * i;
      const u16 celli = le::u16_at(ri + unit::kCell.offset);
      const i32 dx = s.x - (celli & 0xFF);
      const i32 dy = s.y - (celli >> 8);
      if (dx * dx + dy * dy > reach) continue;
      const u8 si = ri[unit::kState.offset];
      if (si == to_u8(UnitState::Free) || si == to_u8(UnitState::Dying) || ri[unit::kPlaced.offset] == 0) continue;
      if (!enemy(ri[unit::kOwner.offset])) continue;
      if (never_target(ri[unit::kType.offset])) continue;
      return i;
    }
  }
  return std::nullopt;
}

// The table scan over the whole table in the view, each record's bytes
// straight, in the plain rule's order of tests.
Result<std::optional<u32>> scan_view(const u8* first, const Seeker& s, KeptAnswers& answers) {
  const u8* ri = first;
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i, ri += unit::kSize) {
    const u8 si = ri[unit::kState.offset];
    if (si == to_u8(UnitState::Free) || si == to_u8(UnitState::Dying) || ri[unit::kPlaced.offset] == 0) continue;
    OV_ASSIGN(const bool enemy, qualifies(s, answers, ri[unit::kOwner.offset]));
    if (!enemy) continue;
    if (never_target(ri[unit::kType.offset])) continue;
    const u16 celli = le::u16_at(ri + unit::kCell.offset);
    const i32 dx = s.x - (celli & 0xFF);
    const i32 dy = s.y - (celli >> 8);
    if (dx * dx + dy * dy <= s.range * s.range) return std::optional<u32>(i);
  }
  return std::optional<u32>();
}

// The table scan field by field, for a table not in one region.
Result<std::optional<u32>> scan_reads(const UnitFields& units, const Seeker& s, KeptAnswers& answers) {
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const u32 ri, units.record(i));
    OV_ASSIGN(const u8 si, units.u8_at(i, ri, unit::kState));
    if (si == to_u8(UnitState::Free) || si == to_u8(UnitState::Dying)) continue;
    OV_ASSIGN(const u8 ci, units.u8_at(i, ri, unit::kPlaced));
    if (ci == 0) continue;
    OV_ASSIGN(const u8 oi, units.u8_at(i, ri, unit::kOwner));
    OV_ASSIGN(const bool enemy, qualifies(s, answers, oi));
    if (!enemy) continue;
    OV_ASSIGN(const u8 ti, units.u8_at(i, ri, unit::kType));
    if (never_target(ti)) continue;
    OV_ASSIGN(const u16 celli, units.u16_at(i, ri, unit::kCell));
    const i32 dx = s.x - (celli & 0xFF);
    const i32 dy = s.y - (celli >> 8);
    if (dx * dx + dy * dy <= s.range * s.range) return std::optional<u32>(i);
  }
  return std::optional<u32>();
}

// The table scan of types 2 and 8: the first qualifying unit in table order.
Result<std::optional<u32>> first_in_table(const MemoriaJogo& mem, const UnitFields& units, const Seeker& s,
                                          KeptAnswers& answers) {
  const u8* const first = units.table();
  if (first == nullptr) return scan_reads(units, s, answers);
  // The alliance byte of the seeker's owner, when it is a player whose
  // alliance answers come from it: every answer the scan may ask then reads
  // that byte, so with it read once none can fail.
  bool answers_known = s.owner > 3;
  u8 mask = 0;
  if (s.owner <= 3) {
    if (const auto records = mem.u32(memory_map::kPlayerRecordsCurrent)) {
      if (const auto byte = mem.get(*records + alliance::kSize * s.owner, alliance::kAllies)) {
        mask = *byte;
        answers_known = true;
      }
    }
  }
  if (answers_known) return scan_groups(first, s, mask);
  return scan_view(first, s, answers);
}

// The nearest occupant of the unit map within range.
Result<u32> nearest_on_map(const MemoriaJogo& mem, const UnitFields& units, const Seeker& s, KeptAnswers& answers) {
  const i32 x = s.x;
  const i32 y = s.y;
  const i32 rr = s.range;
  OV_ASSIGN(const u32 map, mem.u32(memory_map::kUnitMap));
  const auto [row_first, row_last, col_first, col_last] = target_search::square_around(x, y, rr);
  u32 best = 0xFFFFu;
  u32 kept = target_search::kNone;
  // The cell (xx, yy) whose unit map entry is `entry`: its occupant kept
  // when it is an enemy nearer than the one kept.
  const auto consider = [&](i32 xx, i32 yy, u16 entry) -> Status {
    if (!target_search::occupant(entry)) return {};
    const u32 h = target_search::occupant_unit(entry);
    if (h >= memory_map::kUnitSlots) {
      return unported("EnginTrouveCible occupant outside unit table", target_search::kOccupantSite);
    }
    OV_ASSIGN(const u32 rh, units.record(h));
    OV_ASSIGN(const u8 oh, units.u8_at(h, rh, unit::kOwner));
    if (oh == owner::kNobody) return {};
    OV_ASSIGN(const bool friends, answers.other_with(oh, s.owner));
    if (friends) return {};
    OV_ASSIGN(const u8 th, units.u8_at(h, rh, unit::kType));
    if (!target_search::map_target(th, s.type)) return {};
    const u32 d = target_search::distance_squared(x, y, xx, yy);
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

}  // namespace

Result<u32> find_target(MemoriaJogo& mem, u32 u) {
  if (mem.plain_rules()) return find_target_plain(mem, u);
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  const record::Reader<unit::kSize> fields(mem, r);
  Seeker s;
  OV_ASSIGN(s.type, fields.get(unit::kType));
  OV_ASSIGN(s.owner, fields.get(unit::kOwner));
  OV_ASSIGN(const u16 cell, fields.get(unit::kCell));
  OV_ASSIGN(const u8 range, fields.get(unit::kSightRadius));
  s.x = cell & 0xFF;
  s.y = cell >> 8;
  s.range = range;
  // The scans below write nothing: the unit table is read in one view, and
  // each alliance answer is kept for the owners met again.
  const UnitFields units(mem);
  KeptAnswers answers(mem);
  if (scans_table(s.type)) {
    OV_ASSIGN(const std::optional<u32> found, first_in_table(mem, units, s, answers));
    if (found) return *found;
  }
  return nearest_on_map(mem, units, s, answers);
}

}  // namespace ov_core::unit_step
