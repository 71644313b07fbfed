// Doors and support structures: the door animation of every structure with a
// door, the crystal (type 17) that recharges the mana of nearby spell casters,
// the workshop (type 14) that mends vehicles and refills bombs, and the
// airship ports (type 18), whose airships (unit type 16) arrive from the top
// edge of the map and are mended and rearmed there.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::support_structures {

using memory::MemoriaJogo;

// Where this module reports what it refuses.
namespace site {
inline constexpr u32 kStaffedSupport = 0x4259E6;   // "CalculTroupe ATELIER"
inline constexpr u32 kAirshipPortStep = 0x427EEC;  // "Type18 building dispatch"
inline constexpr u32 kAirshipArrival = 0x4261E1;   // an ordered airship's arrival
inline constexpr u32 kSupportStep = 0x427ED9;      // indices, owners and periods the support step refuses
}  // namespace site

inline constexpr u8 kMaxBombs = 5;
inline constexpr u32 kManaRange = 16;  // squared distance from a crystal's origin cell

// "AnimPorte": one door step: the door opens or shuts by one frame (types 5, 8
// and 14 only on frames whose half-rate counter is even).
Status animate_door(MemoriaJogo& memory, u16 structure);

// The step of types 5, 14 and 17: a crystal hands out mana, a staffed workshop
// mends the vehicle it took in; an unstaffed one only moves its door.
Status next(MemoriaJogo& memory, u16 structure);

// The step of an airship port (type 18): a repair or an airship order while
// staffed, then the owner's offer of airships kept while it has fewer airships
// than ports.
Status airship_port_step(MemoriaJogo& memory, u16 structure);

// A finished airship order: the airship appears on a random cell of the map's
// top row and makes for the port; the order is cleared.
Status airship_arrival(MemoriaJogo& memory, u16 structure);

// "CalculReparation": one frame of the repair of the vehicle taken into the
// structure (the workshop part of the legacy "CalculTroupe").
Status repair_step(MemoriaJogo& memory, u16 structure);

// One repair increment of unit `unit` in the structure whose record is at `record`.
Status repair_tick(MemoriaJogo& memory, u16 structure, u32 record, u16 unit);

// Charges the owner for the repair as it progresses.
Status repair_cost(MemoriaJogo& memory, u32 record, u16 unit);

// Adds one bomb to the unit whose record is at `unit_record` (at most 5).
Status recharge_bomb(MemoriaJogo& memory, u32 unit_record);

// The mana gift of a crystal to every spell caster within reach; answers 0xFFFF.
Result<u16> crystal_mana(MemoriaJogo& memory, u16 structure);

// Frames between two gifts of mana for a caster whose mana bonus is `bonus`:
// 600 / bonus, or 60 without a bonus. A bonus that would make the period 0 is
// refused.
Result<u32> mana_period(u32 bonus);

// Adds `amount` mana to the unit, no more than 10 plus its owner's charge bonus.
Status add_mana(MemoriaJogo& memory, u16 unit, u8 amount);

}  // namespace ov_core::support_structures
