// The unit step: once per game tick every live unit is counted and stepped
// (the structures' loop is structures/structure_loop.hpp; this module answers
// its name too). A unit's behaviour for the frame is picked by its state byte
// through the game's own unit state table. Also
// the small per-unit routines of the step: messages, automatic attack, reload,
// arrival, work, balloons and whether a unit covers a cell.
#pragma once

#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/record_reader.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::unit_step {

using memory::MemoriaJogo;

// --- Tables and globals ----------------------------------------------------------
namespace addr {

constexpr u32 kUnitStates = 25;
constexpr u32 kStructureTypes = 21;

// Counters rewritten by the two loops.
constexpr u32 kLivingByTypeStride = 52;  // bytes per owner

constexpr u32 kJoin = 0x454CCD;      // where the legacy state switch ends
constexpr u32 kProvider = 0x45442C;  // the provider's own error address
}  // namespace addr

// The work state's handler (state 5).
inline constexpr u32 kWorkAddress = 0x456600;

// --- The provider -----------------------------------------------------------------

// Answers "CalculEnginNextEtape", "CalculBatimentNextEtape", "EnginNextEtape",
// "BatimentNextEtape", "EnginOccupeCase", "EnginTrouveCible", "IATestUtilite" and
// "iagMessTestSendMessageEngin"; any other name is refused.
Result<u32> call(MemoriaJogo& mem, std::string_view name, std::span<const u32> args);
// The unit routines by name and the refusal of other names, for the routine
// registry.
frame::ProviderTable routines();

// "CalculEnginNextEtape": counts and steps units 0 to 799.
Result<u32> unit_loop(MemoriaJogo& mem);
// "EnginNextEtape": one step of one unit; the join address or the builder's result.
Result<u32> next_unit(MemoriaJogo& mem, u32 unit);
// The second half of the unit step: attack, timed damage, fatigue, timers, state.
Result<u32> next_unit_tail(MemoriaJogo& mem, u32 unit, u32 record, u8 owner, u8 type);
// The three above are the fast paths play runs (unit_step_fast.cpp); when the
// image asks for the plain rules (MemoriaJogo::plain_rules) they run these,
// the same rules read top to bottom through the record fields
// (unit_step.cpp), which write the same bytes.
Result<u32> unit_loop_plain(MemoriaJogo& mem);
// The unit loop's first step, in both: its counters of living units cleared.
Status clear_counters(MemoriaJogo& mem);
Result<u32> next_unit_plain(MemoriaJogo& mem, u32 unit);
Result<u32> next_unit_tail_plain(MemoriaJogo& mem, u32 unit, u32 record, u8 owner, u8 type);
// Runs the handler of the unit's state: the row of the state table whose
// handler the game's own table gives the state (a state's own row first).
// Without the player runtime only the join, the arrival and the resting pose
// run; a handler no row has is refused.
Result<u32> switch_state(MemoriaJogo& mem, u32 unit, u32 record);
// The same with the state byte `state` just read from the record.
Result<u32> switch_state(MemoriaJogo& mem, u32 unit, u32 record, u8 state);

// One row of the unit state table: a unit state, the legacy handler the
// game's state table gives it, whether the handler needs the player runtime,
// what it runs (the join address or the builder's answer), and the refusal of
// a handler no row knows, for that state.
struct StateRow {
  UnitState state;
  u32 handler;
  bool needs_runtime;
  Result<u32> (*step)(MemoriaJogo& mem, u32 unit, u32 record);
  std::string_view unknown;
};
// The states 0 to 24, in order.
std::span<const StateRow> unit_states();

// --- Per-unit routines of the step ---------------------------------------------------

// Whether the state-change message test has something to tell: the unit's
// state or its watched byte differs from what it last told. `fields` reads
// the unit's record (a record::Reader or a record::Live).
template <class Fields>
__attribute__((always_inline)) inline Result<bool> message_due(Fields& fields) {
  OV_ASSIGN(const u8 state, fields.get(unit::kState));
  OV_ASSIGN(const u8 watched, fields.get(unit::kWorkStep));
  OV_ASSIGN(const u8 seen_state, fields.get(unit::kSeenState));
  OV_ASSIGN(const u8 seen_watched, fields.get(unit::kSeenWorkStep));
  return state != seen_state || watched != seen_watched;
}
// Whether unit `unit`, in state `state`, looks for a target this frame: not
// in state 14, and once every 32 frames, staggered by unit number.
__attribute__((always_inline)) inline Result<bool> attack_due(const MemoriaJogo& mem, u32 unit, u8 state) {
  if (state == 14) return false;
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  return ((frame + unit) & 0x1Fu) == 0;
}

// The state-change message test: tells the unit's AI group once per change.
Result<u32> test_message(MemoriaJogo& mem, u32 unit);
// The same for unit `unit` (below 800) of record `record`.
Result<u32> test_message(MemoriaJogo& mem, u32 unit, u32 record);
// Once every 32 frames an armed unit looks for a target to attack.
Result<u32> automatic_attack(MemoriaJogo& mem, u32 unit, u32 record, u8 owner, u8 type);
// "EnginTrouveCible": the nearest enemy in range, or 0xFFFF. The fast path
// play runs (target_search_fast.cpp); the plain rule when the image asks for
// it.
Result<u32> find_target(MemoriaJogo& mem, u32 unit);
// The same rule read top to bottom through the record fields
// (target_search.cpp).
Result<u32> find_target_plain(MemoriaJogo& mem, u32 unit);
// Whether owner `a` counts owner `b` as allied.
Result<bool> allied(const MemoriaJogo& mem, u32 a, u32 b);
// Raises the reload counter towards the type's reload time.
Result<u32> reload(MemoriaJogo& mem, u32 unit);
// The same for the unit whose record `fields` reads (taken since the last
// change of the image's layout), of type `type` and owner `owner` as the
// record holds them.
Result<u32> reload(MemoriaJogo& mem, const record::Reader<unit::kSize>& fields, u8 type, u8 owner);
// The arrival state: walk on, turn, or come to rest.
Result<u32> arrival(MemoriaJogo& mem, u32 unit);
// The work state of a harvesting worker.
Result<u32> work(MemoriaJogo& mem, u32 unit);
// The step of a balloon (type 17).
Result<u32> balloon_step(MemoriaJogo& mem, u32 unit);
// Frees the legacy path finder's pending request when the unit holds it.
Result<u32> release_selection(MemoriaJogo& mem, u32 unit);
// "EnginOccupeCase": whether the unit covers `cell` for occupation class `kind`.
Result<u32> occupies(MemoriaJogo& mem, u32 unit, u32 cell, u32 kind);
// The same from the unit's fields: its height above the ground, state,
// type, cell and the cell it is entering.
struct Occupancy {
  u8 flying, state, type;
  u16 cell, entering;
};
Result<u32> occupies(const Occupancy& unit, u32 cell, u32 kind);

// The address of unit record `unit` (its low 16 bits).
inline Result<u32> unit_record(const MemoriaJogo& mem, u32 unit) { return memory_map::unit_record(mem, unit); }

}  // namespace ov_core::unit_step
