// Production structures: the per-frame step of workshops that turn out flying
// units (type 5) and of hangars (type 8), the production step that makes a
// unit over time in the structures that produce one from their workers, and
// what every structure running an order shares: the door tests, the order
// reset and clearing a blocked exit cell.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::production {

using memory::MemoriaJogo;

inline constexpr u8 kDoorOpenFrame = 7;
inline constexpr u16 kHangarDeparturePhase = 128;  // first phase of a hangar departure
inline constexpr u8 kColonist = 9;                 // the unit type that staffs structures
inline constexpr u16 kNone = 0xFFFF;
inline constexpr u8 kFacingSouth = 13;  // the facing of a unit sent out of a door

// Where this module reports what it refuses or does not carry out.
namespace site {
// "BatimentNextEtape": where the step of each structure type refuses a
// structure of another type (the production, learning, research, support and
// turret steps).
inline constexpr u32 kStructureStep = 0x426910;
inline constexpr u32 kHospital = 0x424C2E;        // "BatimentSoignePerso"
inline constexpr u32 kHangarFlight = 0x426A08;    // a hangar's arrival and departure flights
inline constexpr u32 kOrderStep = 0x42698D;       // indices and owners the order step refuses
inline constexpr u32 kProductionStep = 0x426918;  // "BatimentNextEtape:production"
}  // namespace site

// The structure step of types 5, 8, 15 and 19; any other type is refused.
Status next(MemoriaJogo& memory, u16 structure);

// The order step of types 5 and 8: a type-5 order gains progress until its
// unit is ready and the door opens, then the launch flight starts; a hangar
// runs its arrival or departure flight.
Status order_step(MemoriaJogo& memory, u16 structure);

// "CalculTroupe" (`test_inhabited` false) and "BatimentNextEtape:production"
// (true): one step of the unit a structure produces. A running production
// gains 100 plus its workers' share of the rate factor; once it reaches 100
// times the unit type's time the unit comes out (a type-18 structure's airship
// arrives from the top edge of the map; a recruit walks out, which needs the
// player runtime, `runtime_attached`).
Status production_step(MemoriaJogo& memory, u16 structure, bool test_inhabited, bool runtime_attached);
// Whether a structure houses the units that let it produce: a troop for types
// 2 and 21, else a colonist.
Result<bool> inhabited(const MemoriaJogo& memory, u16 structure);
// The colonists (unit type 9) among the first `capacity` entries of a
// structure's bag.
Result<u32> colonists_in_bag(const MemoriaJogo& memory, u16 structure);

// One step of an order's progress for `staff` colonists: 100 plus the
// staff's share of the rate factor (staff ÷ divisor × factor, its low 16
// bits); exactly 100 when the divisor is 0 or the share is not a 32-bit number.
Result<u32> staff_increment(const MemoriaJogo& memory, u16 staff, u8 divisor);

// How many colonists (unit type 9) the structure's bag holds.
Result<u16> scientists(MemoriaJogo& memory, u16 structure);
// The same for the bag record at `bag`: the held units (bag code 1) of type 9
// among its first entries up to its capacity, thirty at most, as the bag
// routine ("BagContient") counts them, failing where it fails.
Result<u32> colonists_held(MemoriaJogo& memory, u32 bag);

// A staffed hangar that runs no flight sends out the first unit it holds
// other than its first colonist.
Status arrival(MemoriaJogo& memory, u16 structure);

// Enters the structure in its owner's hangar list; false when the list is full.
Result<bool> publish_hangar(MemoriaJogo& memory, u8 owner, u16 structure);

// Clears the order block of the structure record at `record` (a type-20
// structure keeps its flight offsets; a dismantled one keeps its status).
Status reset_order(MemoriaJogo& memory, u32 record);

// The door of the structure record at `record` is fully open and opening.
Result<bool> door_open(const MemoriaJogo& memory, u32 record);
// The door is fully shut and closing.
Result<bool> door_shut(const MemoriaJogo& memory, u32 record);
// The running sequence goes one phase on (wrapping at 16 bits).
Status step(MemoriaJogo& memory, u32 record);

// An idle unit of `unit`'s owner standing on `cell` steps aside to a free
// neighbouring cell; a walking unit or one of another owner is left alone.
Status free_cell(MemoriaJogo& memory, u16 cell, u16 unit);

// --- Flights ------------------------------------------------------------------

// One step of the launch of a produced flying unit (types 11 to 15): made
// below the workshop (phase 0), climbing out while its exit cell is free
// (phase 1), gliding to its height (phase 2), then given its pilot (phase 3).
Status trajectory(MemoriaJogo& memory, u16 structure);
// The launch exit cell of the structure (the low half of its exit position).
Result<u16> exit_cell(MemoriaJogo& memory, u16 structure);
// The launch's last phase: the first colonist boards the new unit of `type`,
// which is put on the map; a workshop left without colonists goes to nobody.
Status hand_over(MemoriaJogo& memory, u16 structure, u8 type);
// One step of a hangar arrival (phases 0 to 2: the door opens, the unit at the
// door sinks in, the door shuts and the unit is lodged) or departure (phases
// 128 to 130: the door opens, the unit rises and is set on the entry cell, the
// door shuts).
Status hangar_enter(MemoriaJogo& memory, u16 structure);
Status hangar_leave(MemoriaJogo& memory, u16 structure);
// Clears the order block after a hangar flight, the unit at the door included.
Status hangar_reset(MemoriaJogo& memory, u32 record);
// One animation step of a flying unit (balloons drift instead).
Status flight_anim(MemoriaJogo& memory, u16 unit);

}  // namespace ov_core::production
