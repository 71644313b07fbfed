#include "state/mission_snapshot.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/fatal.hpp"

namespace ov_core::mission_snapshot {

namespace {

// --- Frame globals ------------------------------------------------------------------
using memory_map::kAiSeed;
using memory_map::kCdAudio0;
using memory_map::kCurrentPlayer;
using memory_map::kDoubleClick;
using memory_map::kEventPending;
using memory_map::kFrameCounter;
using memory_map::kFrameCounter2;
using memory_map::kFrameCounter3;
using memory_map::kGameMode;
using memory_map::kGameTick;
using memory_map::kLocalLivingUnits;
using memory_map::kLocalPlayer;
using memory_map::kMissionNumber;
using memory_map::kMissionResult;
using memory_map::kMouseX;
using memory_map::kMouseY;
using memory_map::kNetworkByte;
using memory_map::kOriginX;
using memory_map::kOriginY;
using memory_map::kOtherLiving;
using memory_map::kPermutationIndex;
using memory_map::kStructuresByOwner;
using memory_map::kTicksSinceEnd;
using memory_map::kUnitsPerOwner;
using memory_map::kUnitsPerPlayerType;
using memory_map::kViewHeight;
using memory_map::kViewWidth;

// --- Typed access by field width -----------------------------------------------------

template <class T>
T decode(const u8* p) {
  if constexpr (sizeof(T) == 1) {
    return p[0];
  } else if constexpr (sizeof(T) == 2) {
    return le::u16_at(p);
  } else {
    static_assert(sizeof(T) == 4);
    return le::u32_at(p);
  }
}

template <class T>
Result<T> read_field(const MemoriaJogo& memory, u32 address) {
  if constexpr (sizeof(T) == 1) {
    return memory.u8(address);
  } else if constexpr (sizeof(T) == 2) {
    return memory.u16(address);
  } else {
    static_assert(sizeof(T) == 4);
    return memory.u32(address);
  }
}

template <class T>
Status write_field(MemoriaJogo& memory, u32 address, T value) {
  if constexpr (sizeof(T) == 1) {
    return memory.set_u8(address, value);
  } else if constexpr (sizeof(T) == 2) {
    return memory.set_u16(address, value);
  } else {
    static_assert(sizeof(T) == 4);
    return memory.set_u32(address, value);
  }
}

// --- Record fields, in the order of projection ---------------------------------------

// A unit field: its offset in the record and the member that keeps it.
template <class T>
struct UnitMember {
  u32 offset;
  T UnitState::*member;
};
// Spelled out: not every compiler deduces an aggregate's arguments.
template <class T>
UnitMember(u32, T UnitState::*) -> UnitMember<T>;

// The unit fields in the order of projection, as a tuple.
constexpr auto kUnitMembers = std::tuple{UnitMember{0u, &UnitState::owner},
                                         UnitMember{1u, &UnitState::type},
                                         UnitMember{2u, &UnitState::state},
                                         UnitMember{4u, &UnitState::word4},
                                         UnitMember{8u, &UnitState::cell},
                                         UnitMember{114u, &UnitState::collision},
                                         UnitMember{116u, &UnitState::hunger},
                                         UnitMember{124u, &UnitState::word124},
                                         UnitMember{126u, &UnitState::destination},
                                         UnitMember{134u, &UnitState::byte134},
                                         UnitMember{135u, &UnitState::byte135},
                                         UnitMember{137u, &UnitState::byte137},
                                         UnitMember{138u, &UnitState::byte138},
                                         UnitMember{144u, &UnitState::byte144},
                                         UnitMember{145u, &UnitState::byte145},
                                         UnitMember{171u, &UnitState::byte171},
                                         UnitMember{176u, &UnitState::byte176},
                                         UnitMember{187u, &UnitState::byte187},
                                         UnitMember{218u, &UnitState::byte218},
                                         UnitMember{220u, &UnitState::timer_flags},
                                         UnitMember{248u, &UnitState::byte248},
                                         UnitMember{249u, &UnitState::sound_playing},
                                         UnitMember{250u, &UnitState::word250},
                                         UnitMember{252u, &UnitState::word252},
                                         UnitMember{254u, &UnitState::word254},
                                         UnitMember{256u, &UnitState::word256},
                                         UnitMember{258u, &UnitState::word258},
                                         UnitMember{260u, &UnitState::sound_handle},
                                         UnitMember{264u, &UnitState::next_in_group},
                                         UnitMember{266u, &UnitState::byte266},
                                         UnitMember{267u, &UnitState::byte267},
                                         UnitMember{268u, &UnitState::dword268},
                                         UnitMember{136u, &UnitState::path_state},
                                         UnitMember{139u, &UnitState::byte139},
                                         UnitMember{146u, &UnitState::byte146},
                                         UnitMember{147u, &UnitState::byte147},
                                         UnitMember{151u, &UnitState::byte151},
                                         UnitMember{152u, &UnitState::byte152},
                                         UnitMember{164u, &UnitState::anim_frame},
                                         UnitMember{165u, &UnitState::anim_frame_count},
                                         UnitMember{167u, &UnitState::anim_period},
                                         UnitMember{169u, &UnitState::anim_counter},
                                         UnitMember{178u, &UnitState::word178},
                                         UnitMember{183u, &UnitState::byte183},
                                         UnitMember{184u, &UnitState::word184},
                                         UnitMember{192u, &UnitState::target_structure}};
constexpr std::size_t kUnitFieldCount = std::tuple_size_v<decltype(kUnitMembers)>;

// Calls f(offset, field) for each unit field in turn. The visitor is taken by
// value: a copy of its own cannot be written through the record's fields, so
// what it holds stays in registers.
template <class S, class F, std::size_t... I>
__attribute__((always_inline)) constexpr void unit_fields_in_order(S& u, F& f, std::index_sequence<I...>) {
  (f(std::get<I>(kUnitMembers).offset, u.*(std::get<I>(kUnitMembers).member)), ...);
}
template <class S, class F>
__attribute__((always_inline)) constexpr void unit_fields(S& u, F f) {
  unit_fields_in_order(u, f, std::make_index_sequence<kUnitFieldCount>{});
}

template <class S, class F>
void structure_fields(S& s, F f) {
  f(2u, s.word2);
  f(4u, s.owner);
  f(5u, s.status);
  f(8u, s.type);
  f(116u, s.byte116);
  f(123u, s.byte123);
  f(140u, s.dword140);
  for (u32 p = 0; p < 4; ++p) f(272u + p, s.lit[p]);
}

// Picks the fields of the record whose bytes start at `record`.
template <class S, class Fields>
void decode_record(const u8* record, S& s, Fields fields) {
  fields(s,
         [record](u32 offset, auto& field) { field = decode<std::remove_cvref_t<decltype(field)>>(record + offset); });
}

template <class S, class Fields>
Result<S> load_record(const MemoriaJogo& memory, u32 address, Fields fields) {
  OV_ASSIGN(const ByteView record, memory.read(address, unit::kSize));
  S s;
  decode_record(record.data(), s, fields);
  return s;
}

// Writes the fields in order. A record that already holds every field is
// left alone at the cost of one read: its writes would change nothing.
template <class S, class Fields>
Status project_record(const S& s, MemoriaJogo& memory, u32 address, Fields fields) {
  if (auto record = memory.read(address, unit::kSize)) {
    bool same = true;
    fields(s, [&](u32 offset, const auto& field) {
      same = same && decode<std::remove_cvref_t<decltype(field)>>(record->data() + offset) == field;
    });
    if (same) return {};
  }
  Status status;
  fields(s, [&](u32 offset, const auto& field) {
    if (status) status = write_field(memory, address + offset, field);
  });
  return status;
}

// Globals in three groups; loading and projecting take them in different
// orders.
template <class G, class F>
void global_scalars(G& g, F&& f) {
  f(kGameTick, g.game_tick);
  f(kMissionNumber, g.mission);
  f(kAiSeed, g.ai_seed);
  f(kMissionResult, g.mission_result);
  f(kEventPending, g.event_pending);
  f(kTicksSinceEnd, g.ticks_since_end);
  f(kNetworkByte, g.network_game);
  f(kPermutationIndex, g.permutation_index);
  f(kCurrentPlayer, g.current_player);
  f(kCdAudio0, g.cd_music_state);
  f(kGameMode, g.game_mode);
  f(kLocalPlayer, g.local_player);
  f(kOriginX, g.view_x);
  f(kOriginY, g.view_y);
  f(kViewWidth, g.view_width);
  f(kViewHeight, g.view_height);
  f(kFrameCounter, g.frame_counter_1);
  f(kFrameCounter2, g.frame_counter_2);
  f(kFrameCounter3, g.frame_counter_3);
  f(kMouseX, g.mouse_x);
  f(kMouseY, g.mouse_y);
  f(kDoubleClick, g.double_click);
}

template <class G, class F>
void global_counters(G& g, F&& f) {
  for (u32 o = 0; o < 5; ++o) f(kUnitsPerOwner + 2 * o, g.units_per_owner[o]);
  for (u32 p = 0; p < 4; ++p) f(kStructuresByOwner + 4 * p, g.structures_per_player[p]);
  for (u32 k = 0; k < 104; ++k) f(kUnitsPerPlayerType + 2 * k, g.units_per_player_type[k]);
}

template <class G, class F>
void global_tail(G& g, F&& f) {
  f(kLocalLivingUnits, g.local_units);
  f(kOtherLiving, g.other_units);
}

// The spans the layout check tests after the two tables, in order.
struct Span {
  u32 address;
  u32 size;
};
constexpr std::array<Span, 26> kGlobalSpans{{{kGameTick, 4},       {kMissionNumber, 1},
                                             {kAiSeed, 4},         {kMissionResult, 1},
                                             {kEventPending, 1},   {kTicksSinceEnd, 4},
                                             {kNetworkByte, 1},    {kPermutationIndex, 1},
                                             {kCurrentPlayer, 1},  {kCdAudio0, 1},
                                             {kGameMode, 1},       {kLocalPlayer, 1},
                                             {kOriginX, 2},        {kOriginY, 2},
                                             {kViewWidth, 2},      {kViewHeight, 2},
                                             {kFrameCounter, 4},   {kFrameCounter2, 4},
                                             {kFrameCounter3, 4},  {kMouseX, 2},
                                             {kMouseY, 2},         {kDoubleClick, 1},
                                             {kUnitsPerOwner, 10}, {kStructuresByOwner, 16},
                                             {kOtherLiving, 4},    {kUnitsPerPlayerType, 208}}};

// A set of the slots 0 to N - 1 of a table, visited in ascending order.
template <std::size_t N>
class SlotSet {
 public:
  void set(std::size_t slot) noexcept { words_[slot / 64] |= u64{1} << (slot % 64); }
  bool empty() const noexcept {
    return std::all_of(words_.begin(), words_.end(), [](u64 w) { return w == 0; });
  }
  template <class F>
  Status for_each(F&& f) const {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      for (u64 bits = words_[w]; bits != 0; bits &= bits - 1) {
        OV_TRY(f(static_cast<u32>(64 * w + static_cast<std::size_t>(std::countr_zero(bits)))));
      }
    }
    return {};
  }

 private:
  std::array<u64, (N + 63) / 64> words_{};
};

// Re-reads the slots of `dirty` of the table of 276-byte records at `table`
// into `out`, in ascending order. The table is looked up once when it lies in
// one region, which is how it is declared; otherwise each record is read on
// its own, failing where the first unreadable one does.
template <class S, std::size_t N, class Fields>
Status reload_slots(const SlotSet<N>& dirty, const MemoriaJogo& memory, u32 table, std::vector<std::pair<u32, S>>& out,
                    Fields fields) {
  if (dirty.empty()) return {};
  if (auto whole = memory.read(table, std::size_t{N} * unit::kSize)) {
    const u8* bytes = whole->data();
    return dirty.for_each([&](u32 i) -> Status {
      decode_record(bytes + std::size_t{unit::kSize} * i, out.emplace_back(i, S{}).second, fields);
      return {};
    });
  }
  return dirty.for_each([&](u32 i) -> Status {
    OV_ASSIGN(S s, load_record<S>(memory, table + unit::kSize * i, fields));
    out.emplace_back(i, s);
    return {};
  });
}

// Marks the slots of a table of 276-byte records that [address, address +
// length) overlaps.
template <std::size_t N>
inline void mark_slots(SlotSet<N>& dirty, u64 table, u64 address, u64 length) {
  const u64 table_end = table + u64{N} * unit::kSize;
  const u64 end = address + length;
  if (end <= table || address >= table_end) return;  // most writes miss a table
  const u64 lo = std::max(address, table);
  const u64 hi = std::min(end, table_end);
  for (u64 slot = (lo - table) / unit::kSize; slot <= (hi - table - 1) / unit::kSize; ++slot) dirty.set(slot);
}

// Whether [begin, end) and [lo, hi) share a byte.
constexpr bool overlaps(u64 begin, u64 end, u64 lo, u64 hi) { return begin < hi && lo < end; }

// The span from the lowest to the highest address of the AI runtime's ranges:
// a write outside it cannot touch the runtime.
constexpr ai_snapshot::AddressRange kRuntimeEnvelope = [] {
  ai_snapshot::AddressRange r = ai_snapshot::kRanges[0];
  for (const auto& range : ai_snapshot::kRanges) {
    r.begin = std::min(r.begin, range.begin);
    r.end = std::max(r.end, range.end);
  }
  return r;
}();

EngineError unit_table_mismatch() { return EngineError::projection_field_mismatch(memory_map::kUnitTablePtr); }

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
// relative to the table, that a write reached: nothing (the whole records
// are read again), or the unit fields it reached.
// Either also keeps which records of the AI runtime's tables were written
// (runtime), or not.
struct WholeRecords {
  static u64 reach(u64, u64) noexcept { return 0; }
  void add(u64, u64) noexcept {}
  void range(u64, u64) noexcept {}
  void runtime(u64, u64) noexcept {}
};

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

void clear_delta(FrameDelta& delta) {
  delta.units.clear();
  delta.structures.clear();
  delta.globals.reset();
  delta.runtime_changed = false;
}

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
// bytes it wrote. `Plain`: the log holds only writes and spans (no region was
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
template <bool Plain, class Marks>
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
  const auto changes_bytes = [](const memory::Undo* entry) { return Plain || entry->kind <= memory::Undo::Kind::Span; };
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
    if (offset < apart_size && end <= apart_end && (Plain || length != 0)) {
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

// The structure records of `dirty_structures` and the globals, into the delta.
Status reload_structures_and_globals(const SlotSet<memory_map::kStructureSlots>& dirty_structures,
                                     const MemoriaJogo& memory, FrameDelta& delta) {
  OV_TRY(reload_slots(dirty_structures, memory, memory_map::kStructureTable, delta.structures,
                      [](auto& s, auto&& f) { structure_fields(s, f); }));
  OV_ASSIGN(delta.globals, FrameGlobals::load(memory));
  return {};
}

// The rest of a delta once its unit slots are settled: the structure
// records of `dirty_structures`, the globals, and the runtime when the step
// reached it.
Status reload_rest(const SlotSet<memory_map::kStructureSlots>& dirty_structures, const MemoriaJogo& memory,
                   FrameDelta& delta) {
  OV_TRY(reload_structures_and_globals(dirty_structures, memory, delta));
  if (delta.runtime_changed && delta.runtime) OV_TRY(delta.runtime->reload(memory));
  return {};
}

// Moves the unit and structure records and the globals of a prepared delta
// into the state; the runtime is left to the caller.
void apply_records(FrameState& state, FrameDelta& delta) {
  if (!delta.globals) fatal("prepared globals");
  for (const auto& [slot, unit] : delta.units) {
    if (slot >= state.units.size()) fatal("frame delta unit slot");
    state.units[slot] = unit;
  }
  delta.units.clear();
  for (const auto& [slot, structure] : delta.structures) {
    if (slot >= state.structures.size()) fatal("frame delta structure slot");
    state.structures[slot] = structure;
  }
  delta.structures.clear();
  state.globals = std::move(*delta.globals);
  delta.globals.reset();
}

// Whether two runtimes have tables of the same lengths, or are both absent.
bool same_shape(const std::optional<RuntimeState>& a, const std::optional<RuntimeState>& b) {
  if (!a || !b) return !a && !b;
  return a->tasks.size() == b->tasks.size() && a->groups.size() == b->groups.size() &&
         a->group_lists.size() == b->group_lists.size();
}

}  // namespace

// --- Records ---------------------------------------------------------------------------

Result<UnitState> UnitState::load(const MemoriaJogo& memory, u32 address) {
  return load_record<UnitState>(memory, address, [](auto& s, auto&& f) { unit_fields(s, f); });
}

Status UnitState::project(MemoriaJogo& memory, u32 address) const {
  return project_record(*this, memory, address, [](auto& s, auto&& f) { unit_fields(s, f); });
}

Result<StructureState> StructureState::load(const MemoriaJogo& memory, u32 address) {
  return load_record<StructureState>(memory, address, [](auto& s, auto&& f) { structure_fields(s, f); });
}

Status StructureState::project(MemoriaJogo& memory, u32 address) const {
  return project_record(*this, memory, address, [](auto& s, auto&& f) { structure_fields(s, f); });
}

// --- Globals -----------------------------------------------------------------------

Result<FrameGlobals> FrameGlobals::load(const MemoriaJogo& memory) {
  FrameGlobals g;
  Status status;
  auto read = [&](u32 address, auto& field) {
    if (!status) return;
    auto r = read_field<std::remove_cvref_t<decltype(field)>>(memory, address);
    if (r) {
      field = *r;
    } else {
      status = fail(r.error());
    }
  };
  // The counters lie in three runs of bytes, each read in one view when it
  // lies in one region; otherwise field by field, failing where the first
  // unreadable field does.
  const Result<ByteView> owners = memory.read(kUnitsPerOwner, sizeof g.units_per_owner);
  const Result<ByteView> structures = memory.read(kStructuresByOwner, sizeof g.structures_per_player);
  const Result<ByteView> types = memory.read(kUnitsPerPlayerType, sizeof g.units_per_player_type);
  static_assert(kStructuresByOwner + 16 <= kUnitsPerOwner && kUnitsPerOwner + 10 <= kUnitsPerPlayerType);
  if (owners && structures && types) {
    global_counters(g, [&](u32 address, auto& field) {
      using T = std::remove_cvref_t<decltype(field)>;
      if (address >= kUnitsPerPlayerType) {
        field = decode<T>(types->data() + (address - kUnitsPerPlayerType));
      } else if (address >= kUnitsPerOwner) {
        field = decode<T>(owners->data() + (address - kUnitsPerOwner));
      } else {
        field = decode<T>(structures->data() + (address - kStructuresByOwner));
      }
    });
  } else {
    global_counters(g, read);
  }
  global_scalars(g, read);
  global_tail(g, read);
  OV_TRY(status);
  return g;
}

Status FrameGlobals::project(MemoriaJogo& memory) const {
  Status status;
  auto write = [&](u32 address, const auto& field) {
    if (status) status = write_field(memory, address, field);
  };
  global_scalars(*this, write);
  global_counters(*this, write);
  global_tail(*this, write);
  return status;
}

// --- Frame state ---------------------------------------------------------------------

Result<std::optional<u32>> FrameState::layout(const MemoriaJogo& memory) {
  // The unit table pointer.
  OV_ASSIGN(const std::optional<u32> pointer, memory.optional_u32(memory_map::kUnitTablePtr));
  if (!pointer) return std::optional<u32>();
  const u32 unit_table = *pointer;
  // Both record tables, then every global.
  auto declared = [&](u32 address, std::size_t size) -> Result<bool> {
    auto r = memory.read(address, size);
    if (r) return true;
    if (r.error().kind() == EngineError::Kind::UndeclaredAccess) return false;
    return fail(r.error());
  };
  // The first undeclared span means no layout.
  OV_ASSIGN(bool ok, declared(unit_table, kUnitTableBytes));
  if (!ok) return std::optional<u32>();
  OV_ASSIGN(ok, declared(memory_map::kStructureTable, kStructureTableBytes));
  if (!ok) return std::optional<u32>();
  for (const Span& span : kGlobalSpans) {
    OV_ASSIGN(ok, declared(span.address, span.size));
    if (!ok) return std::optional<u32>();
  }
  return std::optional<u32>(unit_table);
}

Result<std::optional<FrameState>> FrameState::load(const MemoriaJogo& memory) {
  // Layout check.
  OV_ASSIGN(const std::optional<u32> layout_result, layout(memory));
  if (!layout_result) return std::optional<FrameState>();
  FrameState state;
  state.unit_table = *layout_result;
  // Unit records, then structure records.
  state.units.reserve(memory_map::kUnitSlots);
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(UnitState unit, UnitState::load(memory, state.unit_table + unit::kSize * i));
    state.units.push_back(unit);
  }
  state.structures.reserve(memory_map::kStructureSlots);
  for (u32 i = 0; i < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(StructureState structure,
              StructureState::load(memory, memory_map::kStructureTable + structure::kSize * i));
    state.structures.push_back(structure);
  }
  // The AI runtime, which may be absent.
  OV_ASSIGN(state.runtime, RuntimeState::load(memory));
  state.runtime_present = state.runtime.has_value();
  // The globals.
  OV_ASSIGN(state.globals, FrameGlobals::load(memory));
  return std::optional<FrameState>(std::move(state));
}

Status FrameState::project(MemoriaJogo& memory) const {
  // The runtime flag agrees with the runtime.
  if (runtime_present != runtime.has_value()) {
    return fail(EngineError::projection_field_mismatch(memory_map::kTasks));
  }
  // Full tables.
  if (units.size() != memory_map::kUnitSlots || structures.size() != memory_map::kStructureSlots)
    return fail(unit_table_mismatch());
  // The target has the layout, with the same unit table.
  OV_ASSIGN(const std::optional<u32> target, layout(memory));
  if (!target || *target != unit_table) return fail(unit_table_mismatch());
  // Unit records, then structure records.
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) OV_TRY(units[i].project(memory, unit_table + unit::kSize * i));
  for (u32 i = 0; i < memory_map::kStructureSlots; ++i)
    OV_TRY(structures[i].project(memory, memory_map::kStructureTable + structure::kSize * i));
  // Globals, then the runtime.
  OV_TRY(globals.project(memory));
  if (runtime) OV_TRY(runtime->project(memory));
  return {};
}

// --- Incremental update --------------------------------------------------------------

FrameDelta FrameDelta::create(const FrameState& state) {
  FrameDelta delta;
  delta.units.reserve(memory_map::kUnitSlots);
  delta.structures.reserve(memory_map::kStructureSlots);
  delta.runtime = state.runtime;
  return delta;
}

Status FrameState::prepare_delta(u32 unit_table, const MemoriaJogo& memory, FrameDelta& delta) {
  clear_delta(delta);
  SlotSet<memory_map::kUnitSlots> dirty_units;
  SlotSet<memory_map::kStructureSlots> dirty_structures;
  WholeRecords whole;
  find_writes(unit_table, memory, dirty_units, dirty_structures, delta.runtime_changed, whole);

  // Re-read it.
  OV_TRY(reload_slots(dirty_units, memory, unit_table, delta.units, [](auto& s, auto&& f) { unit_fields(s, f); }));
  return reload_rest(dirty_structures, memory, delta);
}

Status update_in_place(FrameState& state, const MemoriaJogo& memory, FrameDelta& delta) {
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

void FrameState::apply_delta(FrameDelta& delta) {
  apply_records(*this, delta);
  if (delta.runtime_changed) std::swap(runtime, delta.runtime);
}

}  // namespace ov_core::mission_snapshot
