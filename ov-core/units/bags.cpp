/*
 * Reads and changes bags, records in game memory that keep a code and a value per slot in two
 * parallel arrays, beside a count, a load and a capacity. Appending writes at the count and
 * removal closes the gap, so entries stay packed from slot 0. Searches run to the capacity instead
 * of the count and therefore rely on freed slots being cleared. The typed functions and the
 * register forms share the same helpers; the register forms also rebuild the leftover register
 * values their callers receive.
 */
#include "units/bags.hpp"

#include <algorithm>
#include <optional>

#include "frame/routine_table.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::bags {

namespace {
constexpr std::string_view kCountText = "BagRetire count above 30";

constexpr u32 low_half(u32 word) { return word & 0xFFFFu; }
constexpr u32 with_low_half(u32 word, u32 half) { return (word & 0xFFFF0000u) | (half & 0xFFFFu); }
constexpr u32 with_low_byte(u32 word, u32 byte) { return (word & 0xFFFFFF00u) | (byte & 0xFFu); }

// Values take two bytes and codes one: slot 3 has its value 6 bytes into the value array and its
// code 3 bytes into the code array.
u32 value_address(u32 bag, u32 slot) { return bag + bag::kValues.offset + 2 * slot; }
u32 code_address(u32 bag, u32 slot) { return bag + bag::kCodes.offset + slot; }

// The scans stop at the capacity, and never look past the thirty slots.
Result<u32> scan_limit(const MemoriaJogo& m, u32 bag) {
  OV_ASSIGN(const u16 cap, m.get(bag, bag::kCapacity));
  return std::min<u32>(cap, bag::kEntries);
}

Result<u8> unit_type(const MemoriaJogo& m, u32 unit) {
  OV_ASSIGN(const u32 record, memory_map::unit_record(m, unit));
  return m.get(record, unit::kType);
}

// Whether the entry in `slot` (of code `want`) matches `value`: for held units
// the unit's type, for every other code the value itself.
Result<bool> matches(const MemoriaJogo& m, u32 bag, u32 slot, u8 want, u16 value) {
  // The code is compared first because only a kUnit entry's value is a unit index that may be
  // looked up; in other entries it is a plain number.
  OV_ASSIGN(const u8 c, m.u8(code_address(bag, slot)));
  if (c != want) return false;
  OV_ASSIGN(const u16 v, m.u16(value_address(bag, slot)));
  if (want != code::kUnit) return v == value;
  OV_ASSIGN(const u8 type, unit_type(m, v));
  return u16{type} == value;
}

// What a removal leaves behind. old_count is the count before it, which retire_registers needs for
// its addresses; value stays kNothing when no entry matched.
struct Removal {
  u16 value = kNothing;
  u16 old_count = 0;
  bool found = false;
};

// "BagRetire": the first matching entry out, the later ones moved down.
Result<Removal> remove_first(MemoriaJogo& m, u32 bag, u16 value, u8 want) {
  OV_ASSIGN(const u16 n, m.get(bag, bag::kCount));
  // A larger count would send the scan past the thirty slots, so it is refused before anything is
  // written.
  if (n > bag::kEntries) return unported(kCountText, kUnknownEntry);
  Removal out;
  out.old_count = n;
  u32 j = 0;
  for (; j < n; ++j) {
    OV_ASSIGN(const bool hit, matches(m, bag, j, want, value));
    if (hit) break;
  }
  if (j == n) return out;
  out.found = true;
  OV_ASSIGN(const u16 load, m.get(bag, bag::kLoad));
  OV_TRY(m.put(bag, bag::kLoad, static_cast<u16>(load - 1)));
  // Read before the shift below, which overwrites slot j unless it is the last one.
  OV_ASSIGN(out.value, m.u16(value_address(bag, j)));
  // Close the gap: every later entry one slot down, the freed slot cleared.
  for (u32 k = j; k + 1 < n; ++k) {
    // With n = 5 and j = 1, slots 2, 3 and 4 move to 1, 2 and 3, and slot 4 is cleared afterwards.
    // Going upward matters: each slot is copied before it is overwritten. When j is the last entry
    // nothing moves.
    OV_ASSIGN(const u8 c, m.u8(code_address(bag, k + 1)));
    OV_ASSIGN(const u16 v, m.u16(value_address(bag, k + 1)));
    OV_TRY(m.set_u8(code_address(bag, k), c));
    OV_TRY(m.set_u16(value_address(bag, k), v));
  }
  // Without this the last entry would remain as a stale copy beyond the count, and search and
  // first_troop, which scan up to the capacity, would still find it.
  OV_TRY(m.set_u8(code_address(bag, n - 1u), 0));
  OV_TRY(m.set_u16(value_address(bag, n - 1u), 0));
  OV_TRY(m.put(bag, bag::kCount, static_cast<u16>(n - 1)));
  return out;
}

struct Room {
  u16 capacity = 0;
  u32 wanted = 0;  // load + need
  bool fits = false;
};

// "BagAccepte": codes 1 to 4 need one place, any other code the asked size.
Result<Room> room(const MemoriaJogo& m, u32 bag, u16 size, u8 want) {
  OV_ASSIGN(const u16 cap, m.get(bag, bag::kCapacity));
  OV_ASSIGN(const u16 load, m.get(bag, bag::kLoad));
  const u32 need = (want >= code::kUnit && want <= code::kSpell) ? 1u : u32{size};
  const u32 wanted = u32{load} + need;
  // The sum is 32 bits wide, so a large size cannot wrap round and seem to fit. With capacity 40
  // and load 29, one unit makes 30 and fits, while a size of 2 under code 5 makes 31 and does not,
  // as the limit is 30. This test goes by the load, whereas take refuses by the count.
  return Room{cap, wanted, wanted <= std::min<u32>(cap, bag::kEntries)};
}

struct Tally {
  u32 eax = 0;
  u32 edx = 0;
  u32 ecx = 0;
};

// "BagContient": count units of a type or resources of a kind, or find an offer.
Result<Tally> search(const MemoriaJogo& m, u32 bag, u16 value, u8 want) {
  const bool counted = want == code::kUnit || want == code::kResource;
  const bool offered = want == code::kStructureType || want == code::kUnitType || want == code::kOffer;
  u32 tally = 0;
  u32 i = 0;
  for (;; ++i) {
    OV_ASSIGN(const u32 limit, scan_limit(m, bag));
    if (i >= limit) break;
    // Other codes match nothing, yet the loop still runs out so that i ends at the limit, which
    // contains_registers returns in ecx.
    if (!counted && !offered) continue;
    OV_ASSIGN(const bool hit, matches(m, bag, i, want, value));
    if (!hit) continue;
    // One offer is enough, so the scan ends here with ecx at its slot and edx 0.
    if (offered) return Tally{1, 0, i};
    ++tally;
  }
  // With a limit of 10 and three matching units this gives 3, 3 and 10.
  return Tally{tally, tally, i};
}

// "BagContientTroupe": the slot of the first fighting unit held, if any.
Result<std::optional<u16>> first_troop(const MemoriaJogo& m, u32 bag) {
  for (u32 i = 0;; ++i) {
    OV_ASSIGN(const u32 limit, scan_limit(m, bag));
    if (i >= limit) return std::optional<u16>{};
    OV_ASSIGN(const u8 c, m.u8(code_address(bag, i)));
    if (c != code::kUnit) continue;
    OV_ASSIGN(const u16 v, m.u16(value_address(bag, i)));
    OV_ASSIGN(const u8 type, unit_type(m, v));
    // The result is the entry's value, a unit index, which troop_registers turns into a record
    // offset.
    if (!is_non_troop(type)) return std::optional<u16>{v};
  }
}

}  // namespace

Result<Registers> take_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(const u16 slot, take(m, r.eax, static_cast<u16>(r.edx), static_cast<u8>(r.ecx)));
  r.edx = r.ecx = slot;
  return r;
}

Result<Registers> retire_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u32 bag = r.eax;
  OV_ASSIGN(const Removal out, remove_first(m, bag, static_cast<u16>(r.edx), static_cast<u8>(r.ecx)));
  if (!out.found) {
    r.eax = kNothing;
    // ecx keeps what the caller passed, and the bag is unchanged.
    r.edx = out.old_count;
    return r;
  }
  r.eax = out.value;
  // Both are the bag's address plus the offset of the last slot before the removal, without the
  // start of either array. For a bag at 0x1000 that held 5 entries, edx is 0x1008 and ecx 0x1004.
  r.edx = bag + 2u * (u32{out.old_count} - 1u);
  r.ecx = bag + (u32{out.old_count} - 1u);
  return r;
}

Result<Registers> code_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u16 slot = static_cast<u16>(r.ecx);
  OV_ASSIGN(const u8 c, code_at(m, r.eax, slot));
  // The upper 24 bits of the bag's address stay in eax, so only the low byte is the answer:
  // 0x123456 with code 2 becomes 0x123402.
  r.eax = with_low_byte(r.eax, c);
  r.ecx = slot;
  return r;
}

Result<Registers> value_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  const u16 slot = static_cast<u16>(r.ecx);
  OV_ASSIGN(const u16 v, value_at(m, r.eax, slot));
  r.eax = with_low_half(r.eax, v);
  r.ecx = slot;
  return r;
}

Result<Registers> accepts_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(const Room out, room(m, r.eax, static_cast<u16>(r.edx), static_cast<u8>(r.ecx)));
  // A capacity of 0x120 that fits gives 0x101; below 256 eax is plainly 0 or 1. ecx receives the
  // load with the request added even when it does not fit.
  r.eax = (u32{out.capacity} & 0xFFFFFF00u) + (out.fits ? 1u : 0u);
  r.ecx = out.wanted;
  return r;
}

Result<Registers> unit_bag_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(r.eax, unit_bag(m, low_half(r.eax)));
  return r;
}

Result<Registers> contains_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(const Tally t, search(m, r.eax, static_cast<u16>(r.edx), static_cast<u8>(r.ecx)));
  r.eax = t.eax;
  r.edx = t.edx;
  r.ecx = t.ecx;
  return r;
}

Result<Registers> count_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  OV_ASSIGN(const u16 n, count(m, r.eax));
  r.eax = with_low_half(r.eax, n);
  return r;
}

Result<Registers> troop_registers(MemoriaJogo& m, const Registers& regs) {
  Registers r = regs;
  // A record offset of 0x12345 gives 0x10101. With no troop, eax keeps the bag's address except
  // for a low byte of 0, so eax as a whole may be nonzero either way.
  OV_ASSIGN(const std::optional<u16> unit, first_troop(m, r.eax));
  // Found: low byte 1 and second byte 1, and above them bits 16 to 24 of
  // the unit's record offset, as the legacy routine leaves eax.
  r.eax = unit ? 0x101u + ((u32{*unit} * unit::kSize) & 0x01FF0000u) : with_low_byte(r.eax, 0);
  return r;
}

namespace {

// Both body and register_routines answer from this table, so a row added here reaches both.
// "BagGetType" returns a slot's value; its code comes from "BagGetCode".
constexpr frame::RegisterRow kRows[] = {
    {"BagPrend", take_registers},        {"BagRetire", retire_registers},      {"BagGetCode", code_registers},
    {"BagGetType", value_registers},     {"BagAccepte", accepts_registers},    {"EnginGetBag", unit_bag_registers},
    {"BagContient", contains_registers}, {"BagGetNbContenu", count_registers}, {"BagContientTroupe", troop_registers},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

Result<Registers> body(MemoriaJogo& m, std::string_view name, const Registers& regs) {
  const frame::RegisterRow* row = frame::find_row(kRows, name);
  if (row == nullptr) return unported(kUnknownText, kUnknownEntry);
  return row->routine(m, regs);
}

Result<u16> take(MemoriaJogo& m, u32 bag, u16 value, u8 c) {
  OV_ASSIGN(const u16 n, m.get(bag, bag::kCount));
  // Being the smaller of capacity and 30, the limit also makes a bag of capacity 0 refuse every
  // append.
  OV_ASSIGN(const u32 limit, scan_limit(m, bag));
  // Refuse a full bag before anything is written.
  if (n >= limit) return unported(kFullText, kBagPrend);
  OV_ASSIGN(const u16 load, m.get(bag, bag::kLoad));
  OV_TRY(m.put(bag, bag::kLoad, static_cast<u16>(load + 1)));
  OV_TRY(m.set_u8(code_address(bag, n), c));
  // Slot n is the first free one because entries stay packed; the old count is therefore also the
  // slot returned.
  OV_TRY(m.set_u16(value_address(bag, n), value));
  OV_TRY(m.put(bag, bag::kCount, static_cast<u16>(n + 1)));
  return n;
}

// For code 1 the caller passes a unit type but gets back the index of the unit removed.
Result<u16> retire(MemoriaJogo& m, u32 bag, u16 value, u8 c) {
  OV_ASSIGN(const Removal out, remove_first(m, bag, value, c));
  return out.value;
}

Result<bool> accepts(MemoriaJogo& m, u32 bag, u16 size, u8 c) {
  OV_ASSIGN(const Room out, room(m, bag, size, c));
  return out.fits;
}

Result<u32> contains(MemoriaJogo& m, u32 bag, u16 value, u8 c) {
  OV_ASSIGN(const Tally t, search(m, bag, value, c));
  return t.eax;
}

Result<bool> holds_troop(MemoriaJogo& m, u32 bag) {
  OV_ASSIGN(const std::optional<u16> unit, first_troop(m, bag));
  return unit.has_value();
}

Result<u16> count(const MemoriaJogo& m, u32 bag) { return m.get(bag, bag::kCount); }
Result<u16> capacity(const MemoriaJogo& m, u32 bag) { return m.get(bag, bag::kCapacity); }
Result<u8> code_at(const MemoriaJogo& m, u32 bag, u16 slot) { return m.u8(code_address(bag, slot)); }
Result<u16> value_at(const MemoriaJogo& m, u32 bag, u16 slot) { return m.u16(value_address(bag, slot)); }

Result<u32> unit_bag(const MemoriaJogo& m, u32 unit) {
  OV_ASSIGN(const u32 record, memory_map::unit_record(m, unit));
  // The bag lies inside the unit's record, so this address is only as lasting as the record's
  // place in memory.
  return record + unit::kBag.offset;
}

Result<u32> structure_bag(u32 structure) {
  OV_ASSIGN(const u32 record, memory_map::structure_record(structure));
  return record + structure::kBag.offset;
}

Status init(MemoriaJogo& m, u32 bag, u16 cap) {
  OV_TRY(memory_map::bag_reset(m, bag));
  // Set after the reset, so the new capacity stands whatever the reset writes. A value above 30 is
  // stored as given, but scan_limit and room still stop at thirty.
  return m.put(bag, bag::kCapacity, cap);
}

}  // namespace ov_core::bags
