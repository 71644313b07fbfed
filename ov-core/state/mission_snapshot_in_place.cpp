// The typed snapshot's update after an in-place step, the fast path of
// mission_snapshot.cpp's prepare_delta and apply_delta: the walk over the
// step's writes passes over those that fall in the gaps between the tables
// and the runtime, and only the unit fields whose bytes were written are
// read again.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "state/ai_snapshot.hpp"
#include "state/memory_map.hpp"
#include "state/mission_snapshot.hpp"
#include "state/mission_snapshot_internal.hpp"
#include "state/unit_record.hpp"

namespace ov_core::mission_snapshot {

namespace {

using namespace detail;

// --- Unit fields by number ----------------------------------------------------------------
// Field n is the n-th that unit_fields visits; bit n of a mask stands for it.

static_assert(kUnitFieldCount <= 64, "one bit per unit field");

// For each byte position b of a unit record, 0 to 276: the fields that end
// after b, and the fields that start before b. The fields a write of the
// bytes [lo, hi) of one record reaches are fields_from[lo] & fields_before[hi].
struct FieldReach {
  std::array<u64, unit::kSize + 1> fields_from{};
  std::array<u64, unit::kSize + 1> fields_before{};
};
constexpr FieldReach kUnitReach = [] {
  FieldReach reach;
  UnitState u;
  std::size_t n = 0;
  unit_fields(u, [&](u32 offset, auto& field) {
    const u64 bit = u64{1} << n++;
    for (u32 b = 0; b <= unit::kSize; ++b) {
      if (offset + sizeof(field) > b) reach.fields_from[b] |= bit;
      if (offset < b) reach.fields_before[b] |= bit;
    }
  });
  return reach;
}();
constexpr u64 kAllUnitFields = kUnitReach.fields_from[0];

// Reads again the field `I` of a unit, in the order of unit_fields.
template <std::size_t I>
__attribute__((always_inline)) inline void patch_field(const u8* record, UnitState& u) {
  constexpr auto m = std::get<I>(kUnitMembers);
  auto& field = u.*(m.member);
  field = decode<std::remove_cvref_t<decltype(field)>>(record + m.offset);
}

// Reads again the field numbered `n`: one branch of a switch on the number.
template <std::size_t... I>
__attribute__((always_inline)) inline void patch_numbered(std::size_t n, const u8* record, UnitState& u,
                                                          std::index_sequence<I...>) {
  (void)((n == I ? (patch_field<I>(record, u), true) : false) || ...);
}

// The number of the field kept in `member`.
template <class T>
constexpr std::size_t field_number(T UnitState::*member) {
  std::size_t number = kUnitFieldCount;
  std::size_t n = 0;
  std::apply(
      [&](const auto&... m) {
        (([&] {
           if constexpr (std::is_same_v<decltype(m.member), T UnitState::*>) {
             if (m.member == member) number = n;
           }
           ++n;
         }()),
         ...);
      },
      kUnitMembers);
  return number;
}

// The fields of a unit's walk and animation that a step writes together, from
// +134 to +169 of the record; and its hunger, which it writes in every unit it
// feeds.
constexpr std::array<std::size_t, 7> kBusyFields{
    field_number(&UnitState::byte134),     field_number(&UnitState::byte135), field_number(&UnitState::byte145),
    field_number(&UnitState::byte146),     field_number(&UnitState::byte151), field_number(&UnitState::anim_frame),
    field_number(&UnitState::anim_counter)};
constexpr u64 kBusyMask = [] {
  u64 mask = 0;
  for (const std::size_t n : kBusyFields) mask |= u64{1} << n;
  return mask;
}();
static_assert(std::popcount(kBusyMask) == static_cast<int>(kBusyFields.size()), "each busy field named once");
constexpr std::size_t kHungerField = field_number(&UnitState::hunger);

template <std::size_t... K>
__attribute__((always_inline)) inline void patch_busy(const u8* record, UnitState& u, std::index_sequence<K...>) {
  (patch_field<kBusyFields[K]>(record, u), ...);
}

// Reads again the fields of `mask` from the record at `record`. When two or
// more of the busy fields were written, all of them are read again at once:
// the delta's way reads every field of a written record again, so reading
// more of them than were written gives what it gives.
void patch_unit(const u8* record, UnitState& u, u64 mask) {
  if ((mask >> kHungerField) & 1) {
    patch_field<kHungerField>(record, u);
    mask &= ~(u64{1} << kHungerField);
  }
  const u64 busy = mask & kBusyMask;
  if ((busy & (busy - 1)) != 0) {
    patch_busy(record, u, std::make_index_sequence<kBusyFields.size()>{});
    mask &= ~kBusyMask;
  }
  for (; mask != 0; mask &= mask - 1) {
    patch_numbered(static_cast<std::size_t>(std::countr_zero(mask)), record, u,
                   std::make_index_sequence<kUnitFieldCount>{});
  }
}

// --- Finding what a step wrote ----------------------------------------------------------

// What the walk over the writes keeps of the unit table bytes [lo, hi),
// relative to the table, that a write reached: the unit fields it reached;
// and which records of the AI runtime's tables were written.
struct UnitFieldMarks {
  std::array<u64, memory_map::kUnitSlots> masks{};
  ai_snapshot::RuntimeWrites runtime_writes;
  void runtime(u64 address, u64 length) noexcept { runtime_writes.mark(address, length); }
  // The fields the bytes [lo, hi) of a record reach, relative to the record.
  static u64 reach(u64 lo, u64 hi) noexcept { return kUnitReach.fields_from[lo] & kUnitReach.fields_before[hi]; }
  void add(u64 slot, u64 fields) noexcept { masks[slot] |= fields; }
  void range(u64 lo, u64 hi) noexcept {
    const u64 first = lo / unit::kSize;
    const u64 last = (hi - 1) / unit::kSize;
    if (first == last) {
      add(first, reach(lo - first * unit::kSize, hi - first * unit::kSize));
      return;
    }
    masks[first] |= kUnitReach.fields_from[lo - first * unit::kSize];
    for (u64 slot = first + 1; slot < last; ++slot) masks[slot] = kAllUnitFields;
    masks[last] |= kUnitReach.fields_before[hi - last * unit::kSize];
  }
};

// What the walk over the writes keeps beside the entries: the three watched
// ranges (the unit table, the structure table, the runtime's span) and where
// the findings go.
template <class Marks>
struct WriteWalk {
  u32 unit_table;
  u64 units_begin;
  u64 units_end;
  std::array<std::pair<u64, u64>, 3> watched;
  SlotSet<memory_map::kUnitSlots>& dirty_units;
  SlotSet<memory_map::kStructureSlots>& dirty_structures;
  bool& runtime_changed;
  Marks& marks;
};

// The gap of [address, end) between the watched ranges, as [begin, end),
// when the range overlaps none of them; {1, 0} (no range) when it does.
template <class Marks>
__attribute__((noinline)) std::pair<u64, u64> gap_around(const WriteWalk<Marks>& walk, u64 address, u64 end) {
  u64 below = 0;
  u64 above = u64{1} << 33;
  for (const auto& [begin, limit] : walk.watched) {
    if (overlaps(address, end, begin, limit)) return {1, 0};
    if (limit <= address) {
      below = std::max(below, limit);
    } else {
      above = std::min(above, begin);
    }
  }
  return {below, above};
}

// Marks what an entry overlapping a watched range wrote, whatever the range.
template <class Marks>
__attribute__((noinline)) void mark_watched(const WriteWalk<Marks>& walk, u64 address, u64 length) {
  const u64 end = address + length;
  mark_slots(walk.dirty_units, walk.unit_table, address, length);
  if (length != 0 && address < walk.units_end && end > walk.units_begin) {
    walk.marks.range(std::max(address, walk.units_begin) - walk.units_begin,
                     std::min(end, walk.units_end) - walk.units_begin);
  }
  mark_slots(walk.dirty_structures, memory_map::kStructureTable, address, length);
  if (address < kRuntimeEnvelope.end && end > kRuntimeEnvelope.begin) {
    if (!walk.runtime_changed &&
        ai_snapshot::touches_runtime(static_cast<u32>(address), static_cast<std::size_t>(length))) {
      walk.runtime_changed = true;
    }
    walk.marks.runtime(address, length);
  }
}

// Marks an entry of `length` bytes at `offset` in the unit table that runs
// on past the end of its first record.
template <class Marks>
__attribute__((noinline)) void mark_unit_run(const WriteWalk<Marks>& walk, u64 offset, u64 length) {
  const u64 first = offset / unit::kSize;
  const u64 last = (offset + length - 1) / unit::kSize;
  for (u64 slot = first + 1; slot <= last; ++slot) walk.dirty_units.set(slot);
  walk.marks.range(offset, offset + length);
}

// Finds what the open transaction wrote: the unit and structure slots it
// touched, whether it reached the runtime, and into `marks` the unit table
// bytes it wrote. `WritesOnly`: the log holds only writes and spans (no region was
// declared or removed), each of at least one byte, so that no entry's kind
// needs a look.
//
// Most entries fall outside the two tables and the runtime, where they mark
// nothing: the gaps between those three ranges that the last two such
// entries fell in are kept (a step's writes go back and forth between two
// gaps, the maps and the globals), and an entry inside one of them is passed
// over. A step also writes one unit's fields many times over in a row: an
// entry inside the unit record the last one marked adds only its bytes, and
// an entry inside another record of the unit table is taken next, before the
// gaps are looked at. The rarer cases (a new gap, an entry reaching past a
// record or into the structure table or the runtime) are out of line, so that
// the walk's state stays in registers.
template <bool WritesOnly, class Marks>
void walk_writes(u32 unit_table, const MemoriaJogo& memory, SlotSet<memory_map::kUnitSlots>& dirty_units,
                 SlotSet<memory_map::kStructureSlots>& dirty_structures, bool& runtime_changed, Marks& marks) {
  const u64 units_begin = unit_table;
  const u64 units_end = units_begin + kUnitTableBytes;
  const WriteWalk<Marks> walk{
      unit_table,
      units_begin,
      units_end,
      {{
          {units_begin, units_end},
          {memory_map::kStructureTable, u64{memory_map::kStructureTable} + kStructureTableBytes},
          {kRuntimeEnvelope.begin, kRuntimeEnvelope.end},
      }},
      dirty_units,
      dirty_structures,
      runtime_changed,
      marks};
  // [begin, end) of the gaps, overlapping none of the watched ranges.
  u64 gap0_begin = 0;
  u64 gap0_end = 0;
  u64 gap1_begin = 0;
  u64 gap1_end = 0;
  // When the unit table lies clear of the structure table and the runtime, as
  // it does in every game, an entry wholly inside it marks unit slots and
  // nothing else: [apart_begin, apart_end) is the table then, empty otherwise.
  const bool units_apart = !overlaps(units_begin, units_end, walk.watched[1].first, walk.watched[1].second) &&
                           !overlaps(units_begin, units_end, walk.watched[2].first, walk.watched[2].second);
  const u64 apart_begin = units_apart ? units_begin : 0;
  const u64 apart_end = units_apart ? units_end : 0;
  const u64 apart_size = apart_end - apart_begin;
  // [marked_begin, marked_end): the record of unit slot `marked`, last marked;
  // the fields the entries inside it reached gather in `marked_fields` until
  // another record is marked.
  u64 marked_begin = 0;
  u64 marked_end = 0;
  u64 marked = 0;
  u64 marked_fields = 0;
  static_assert(memory::Undo::Kind::Write < memory::Undo::Kind::Span &&
                memory::Undo::Kind::Span < memory::Undo::Kind::Declaration &&
                memory::Undo::Kind::Span < memory::Undo::Kind::Removal);
  // Only writes and spans change bytes.
  const auto changes_bytes = [](const memory::Undo* entry) {
    return WritesOnly || entry->kind <= memory::Undo::Kind::Span;
  };
  const std::vector<memory::Undo>& log = memory.undo_log();
  const memory::Undo* const stop = log.data() + log.size();
  for (const memory::Undo* entry = log.data(); entry != stop; ++entry) {
    const u64 address = entry->address;
    const u64 length = entry->length;
    const u64 end = address + length;
    if (address >= marked_begin && end <= marked_end) {
      if (changes_bytes(entry)) marked_fields |= marks.reach(address - marked_begin, end - marked_begin);
      continue;
    }
    // Another record of the unit table; an empty entry (a declaration) is
    // left to the checks below.
    const u64 offset = address - apart_begin;  // wraps above the table when below it
    if (offset < apart_size && end <= apart_end && (WritesOnly || length != 0)) {
      if (!changes_bytes(entry)) continue;
      const u64 first = offset / unit::kSize;
      const u64 within = offset - first * unit::kSize;
      dirty_units.set(first);
      if (within + length <= unit::kSize) {
        marks.add(marked, marked_fields);
        marked = first;
        marked_fields = marks.reach(within, within + length);
        marked_begin = address - within;
        marked_end = marked_begin + unit::kSize;
      } else {  // on into the next records
        mark_unit_run(walk, offset, length);
      }
      continue;
    }
    // An entry in one of the gaps marks nothing, whatever its kind.
    if (address >= gap0_begin && end <= gap0_end) continue;
    if (address >= gap1_begin && end <= gap1_end) continue;
    if (!changes_bytes(entry)) continue;
    const std::pair<u64, u64> gap = gap_around(walk, address, end);
    if (gap.first <= gap.second) {
      gap1_begin = gap0_begin;
      gap1_end = gap0_end;
      gap0_begin = gap.first;
      gap0_end = gap.second;
      continue;
    }
    mark_watched(walk, address, length);
  }
  marks.add(marked, marked_fields);
}

template <class Marks>
void find_writes(u32 unit_table, const MemoriaJogo& memory, SlotSet<memory_map::kUnitSlots>& dirty_units,
                 SlotSet<memory_map::kStructureSlots>& dirty_structures, bool& runtime_changed, Marks& marks) {
  if (memory.layout_changed()) {
    walk_writes<false>(unit_table, memory, dirty_units, dirty_structures, runtime_changed, marks);
  } else {
    walk_writes<true>(unit_table, memory, dirty_units, dirty_structures, runtime_changed, marks);
  }
}

}  // namespace

Status update_in_place(FrameState& state, const MemoriaJogo& memory, FrameDelta& delta) {
  if (memory.plain_rules()) {
    OV_TRY(FrameState::prepare_delta(state.unit_table, memory, delta));
    state.apply_delta(delta);
    return {};
  }
  // A table that is not the full 800 records in one region takes the
  // record-by-record way, with its checks and failures.
  const Result<ByteView> table = memory.read(state.unit_table, kUnitTableBytes);
  if (state.units.size() != memory_map::kUnitSlots || !table) {
    OV_TRY(FrameState::prepare_delta(state.unit_table, memory, delta));
    state.apply_delta(delta);
    return {};
  }
  clear_delta(delta);
  SlotSet<memory_map::kUnitSlots> dirty_units;
  SlotSet<memory_map::kStructureSlots> dirty_structures;
  UnitFieldMarks marks;
  find_writes(state.unit_table, memory, dirty_units, dirty_structures, delta.runtime_changed, marks);
  OV_TRY(reload_structures_and_globals(dirty_structures, memory, delta));
  // The runtime, like the units, held the image's fields when the step
  // began: only the records it wrote are read again, in the state itself,
  // which the reload leaves alone when it fails. A scratch runtime of
  // another shape takes the whole reload, as the delta would.
  const bool runtime_in_place = delta.runtime_changed && state.runtime && same_shape(state.runtime, delta.runtime);
  if (runtime_in_place) {
    OV_TRY(state.runtime->reload_written(memory, marks.runtime_writes));
  } else if (delta.runtime_changed && delta.runtime) {
    OV_TRY(delta.runtime->reload(memory));
  }

  // Nothing can fail from here on. The typed units described the records
  // when the step began: only the fields whose bytes it wrote are read again.
  const u8* bytes = table->data();
  (void)dirty_units.for_each([&](u32 slot) -> Status {
    patch_unit(bytes + std::size_t{unit::kSize} * slot, state.units[slot], marks.masks[slot]);
    return {};
  });
  apply_records(state, delta);
  if (delta.runtime_changed && !runtime_in_place) std::swap(state.runtime, delta.runtime);
  return {};
}

}  // namespace ov_core::mission_snapshot
