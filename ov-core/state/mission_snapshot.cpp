// The typed snapshot of a running mission: its records and globals read and
// written, and its plain update after a step, which reads again whole every
// record a write reached (prepare_delta, apply_delta). The fast path of the
// update, which reads again only the unit fields written, is
// mission_snapshot_in_place.cpp.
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
#include "state/mission_snapshot_internal.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/fatal.hpp"

namespace ov_core::mission_snapshot {

namespace {

using namespace detail;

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

// Mirrors read_field, so a field goes back at the width it was read with. Changing a field's type
// changes both the load and the projection.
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

// Writes the fields in order. A record that already holds every field is
// left alone at the cost of one read: its writes would change nothing.
template <class S, class Fields>
Status project_record(const S& s, MemoriaJogo& memory, u32 address, Fields fields) {
  // unit::kSize also serves structure records, because the header asserts that the two sizes are
  // equal. A failed read is not reported here: control falls through to the writes, which return
  // their own error.
  if (auto record = memory.read(address, unit::kSize)) {
    bool same = true;
    // The visitor cannot stop early, so it still walks the remaining fields after a difference;
    // `same` short-circuits and spares their decoding.
    fields(s, [&](u32 offset, const auto& field) {
      same = same && decode<std::remove_cvref_t<decltype(field)>>(record->data() + offset) == field;
    });
    if (same) return {};
  }
  Status status;
  // The first failed write turns the later ones into no-ops, but fields written before it stay
  // written. Bytes of the record that the field list does not name are left untouched.
  fields(s, [&](u32 offset, const auto& field) {
    if (status) status = write_field(memory, address + offset, field);
  });
  return status;
}

// Globals in three groups; loading and projecting take them in different
// orders.
template <class G, class F>
void global_scalars(G& g, F&& f) {
  // Each line pairs an address with a field, and the callback decides the direction:
  // FrameGlobals::load passes a reader with a mutable G, project a writer with a const one. As
  // both callbacks keep only the first failure, this order settles which address is reported when
  // several fail.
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
  // The steps are the element sizes: 2 bytes for the u16 counters, 4 for the u32 ones. The last
  // table is flat, 26 types for each of 4 players: player 1, type 3 is k = 26 + 3 = 29, at byte
  // 58, which is 52 × 1 + 2 × 3.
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
// The sizes of the counter runs come from their arrays: 5 × 2 = 10, 4 × 4 = 16 and 104 × 2 = 208.
// FrameState::layout stops at the first undeclared span and answers "no layout"; a global that is
// loaded but not covered here would instead make the load fail with an error.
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

// One error stands for a wrong unit count, a wrong structure count and a target with another
// layout or unit table; the address it carries is that of the table pointer in all these cases.
EngineError unit_table_mismatch() { return EngineError::projection_field_mismatch(memory_map::kUnitTablePtr); }

// The rest of a delta once its unit slots are settled: the structure
// records of `dirty_structures`, the globals, and the runtime when the step
// reached it.
Status reload_rest(const SlotSet<memory_map::kStructureSlots>& dirty_structures, const MemoriaJogo& memory,
                   FrameDelta& delta) {
  // The globals are read again after every step, whether or not a write reached them; only records
  // and the runtime are tracked.
  OV_TRY(reload_structures_and_globals(dirty_structures, memory, delta));
  // The reload works on the delta's own runtime, not on the state's, so a failure here leaves the
  // state untouched.
  if (delta.runtime_changed && delta.runtime) OV_TRY(delta.runtime->reload(memory));
  return {};
}

// Finds what the open transaction wrote: the unit and structure slots each
// of its writes reached, and whether one reached the runtime. Only writes
// and spans change bytes.
void find_writes_plain(u32 unit_table, const MemoriaJogo& memory, SlotSet<memory_map::kUnitSlots>& dirty_units,
                       SlotSet<memory_map::kStructureSlots>& dirty_structures, bool& runtime_changed) {
  for (const memory::Undo& entry : memory.undo_log()) {
    if (entry.kind != memory::Undo::Kind::Write && entry.kind != memory::Undo::Kind::Span) continue;
    // A write is tested against both tables and the runtime instead of stopping at the first hit,
    // since one long span may reach more than one of them.
    mark_slots(dirty_units, unit_table, entry.address, entry.length);
    mark_slots(dirty_structures, memory_map::kStructureTable, entry.address, entry.length);
    // The flag is only raised here, never lowered, so the caller has to clear it before the
    // search.
    if (ai_snapshot::touches_runtime(entry.address, entry.length)) runtime_changed = true;
  }
}

}  // namespace

namespace detail {

// The runtime itself is kept and only its flag is reset, because the next reload reuses that copy.
// Clearing the vectors keeps their capacity, so the room reserved by FrameDelta::create survives
// from step to step.
void clear_delta(FrameDelta& delta) {
  delta.units.clear();
  delta.structures.clear();
  delta.globals.reset();
  delta.runtime_changed = false;
}

Status reload_structures_and_globals(const SlotSet<memory_map::kStructureSlots>& dirty_structures,
                                     const MemoriaJogo& memory, FrameDelta& delta) {
  OV_TRY(reload_slots(dirty_structures, memory, memory_map::kStructureTable, delta.structures,
                      [](auto& s, auto&& f) { structure_fields(s, f); }));
  // Coming after the structures, this leaves delta.globals empty when a structure read fails in a
  // freshly cleared delta, and apply_records refuses such a delta.
  OV_ASSIGN(delta.globals, FrameGlobals::load(memory));
  return {};
}

void apply_records(FrameState& state, FrameDelta& delta) {
  // Tested before anything is copied, so an unprepared delta never changes a record of the state.
  if (!delta.globals) fatal("prepared globals");
  for (const auto& [slot, unit] : delta.units) {
    // The slot was worked out from addresses, not from this vector, so it is checked against the
    // vector's real size: with 800 units, slot 799 is the last one accepted.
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
  // Emptying the globals makes a delta good for one use: applying it again without preparing it
  // again ends in the fatal check at the top.
  delta.globals.reset();
}

// Compares only the presence of the runtimes and the lengths of their three lists, not the
// contents. Two absent runtimes match; an absent and a present one do not.
bool same_shape(const std::optional<RuntimeState>& a, const std::optional<RuntimeState>& b) {
  if (!a || !b) return !a && !b;
  return a->tasks.size() == b->tasks.size() && a->groups.size() == b->groups.size() &&
         a->group_lists.size() == b->group_lists.size();
}

}  // namespace detail

// --- Records ---------------------------------------------------------------------------

Result<UnitState> UnitState::load(const MemoriaJogo& memory, u32 address) {
  // The unit_fields list drives loading, projecting and the re-reading in prepare_delta alike, so
  // a field added to the list is handled by all three.
  return load_record<UnitState>(memory, address, [](auto& s, auto&& f) { unit_fields(s, f); });
}

Status UnitState::project(MemoriaJogo& memory, u32 address) const {
  return project_record(*this, memory, address, [](auto& s, auto&& f) { unit_fields(s, f); });
}

Result<StructureState> StructureState::load(const MemoriaJogo& memory, u32 address) {
  return load_record<StructureState>(memory, address, [](auto& s, auto&& f) { structure_fields(s, f); });
}

// Shares project_record with the units, including its early exit when the record in memory already
// agrees.
Status StructureState::project(MemoriaJogo& memory, u32 address) const {
  return project_record(*this, memory, address, [](auto& s, auto&& f) { structure_fields(s, f); });
}

// --- Globals -----------------------------------------------------------------------

Result<FrameGlobals> FrameGlobals::load(const MemoriaJogo& memory) {
  FrameGlobals g;
  Status status;
  // The visitors ignore what their callback returns, so the first error is kept in `status` and
  // the later calls do nothing. It is returned once, after all three groups.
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
  // Fixes the address order structures, owners, types, without overlap. The comparisons below pick
  // the view from the address alone and would decode from the wrong one if the order changed.
  static_assert(kStructuresByOwner + 16 <= kUnitsPerOwner && kUnitsPerOwner + 10 <= kUnitsPerPlayerType);
  if (owners && structures && types) {
    global_counters(g, [&](u32 address, auto& field) {
      using T = std::remove_cvref_t<decltype(field)>;
      // Tested from the highest run down: the counter of owner 2, at kUnitsPerOwner + 4, fails
      // this test, passes the next and is decoded at offset 4 of `owners`.
      if (address >= kUnitsPerPlayerType) {
        field = decode<T>(types->data() + (address - kUnitsPerPlayerType));
      } else if (address >= kUnitsPerOwner) {
        field = decode<T>(owners->data() + (address - kUnitsPerOwner));
      } else {
        field = decode<T>(structures->data() + (address - kStructuresByOwner));
      }
    });
  } else {
    // The errors of the three views are dropped on purpose of this second pass: a run that cannot
    // be viewed whole may still be readable one counter at a time.
    global_counters(g, read);
  }
  global_scalars(g, read);
  global_tail(g, read);
  OV_TRY(status);
  return g;
}

// Unlike project_record, this hands the fields to write_field without comparing them first. After
// a failure the remaining fields are skipped, and those already written stay.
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
    // Three outcomes are kept apart: a readable span is true, an undeclared one false, and any
    // other error is passed on, so that a real failure is not mistaken for a missing layout.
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
  // Kept with the state because the record addresses derive from it: unit slot 3 lies at
  // unit_table + 3 × 276 = unit_table + 828. project later demands the same pointer in its target.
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
  // Derived from the runtime just loaded. Code that adds or removes the runtime must update this
  // flag too, or project refuses the state.
  state.runtime_present = state.runtime.has_value();
  // The globals.
  OV_ASSIGN(state.globals, FrameGlobals::load(memory));
  return std::optional<FrameState>(std::move(state));
}

Status FrameState::project(MemoriaJogo& memory) const {
  // The runtime flag agrees with the runtime.
  if (runtime_present != runtime.has_value()) {
    // This and the two shape checks that follow come before the first write, so a refused state
    // leaves the memory as it was. A failure during the writes further down is not rolled back
    // here.
    return fail(EngineError::projection_field_mismatch(memory_map::kTasks));
  }
  // Full tables.
  if (units.size() != memory_map::kUnitSlots || structures.size() != memory_map::kStructureSlots)
    return fail(unit_table_mismatch());
  // The target has the layout, with the same unit table.
  OV_ASSIGN(const std::optional<u32> target, layout(memory));
  // The unit addresses are computed from the state's own unit_table, so a target whose table lies
  // elsewhere would receive the records at the wrong place.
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
  // Reserves room for full tables, so a step that touches all the slots still fits. The runtime is
  // copied because the delta needs one of its own to reload and then swap in.
  FrameDelta delta;
  delta.units.reserve(memory_map::kUnitSlots);
  delta.structures.reserve(memory_map::kStructureSlots);
  delta.runtime = state.runtime;
  return delta;
}

Status FrameState::prepare_delta(u32 unit_table, const MemoriaJogo& memory, FrameDelta& delta) {
  // Must come first: leftover records would be applied again, and a runtime flag left raised would
  // stay so, since the search for writes only raises it.
  clear_delta(delta);
  SlotSet<memory_map::kUnitSlots> dirty_units;
  SlotSet<memory_map::kStructureSlots> dirty_structures;
  find_writes_plain(unit_table, memory, dirty_units, dirty_structures, delta.runtime_changed);

  // Re-read it.
  OV_TRY(reload_slots(dirty_units, memory, unit_table, delta.units, [](auto& s, auto&& f) { unit_fields(s, f); }));
  // No FrameState is passed in, so a failure at this point leaves only a half-filled delta, which
  // the next call clears.
  return reload_rest(dirty_structures, memory, delta);
}

void FrameState::apply_delta(FrameDelta& delta) {
  apply_records(*this, delta);
  // Swapping avoids a copy and leaves the previous runtime in the delta as storage for the next
  // reload. Without the flag the delta's runtime may be older than the state's and must not be
  // taken.
  if (delta.runtime_changed) std::swap(runtime, delta.runtime);
}

}  // namespace ov_core::mission_snapshot
