// Transport and delivery of resources. Workers pick sacks up around their
// work site and carry them to a drop cell or a structure; heavy transports
// (vehicles) collect sacks the same way, dock at a structure and wait for its
// door before unloading slowly; cave transports load their owner's stock at
// one structure, a unit at a time, and carry it to a drop cell or another
// structure. Units in state 18 deliver, units in state 20 unload at a cave or
// depot and give up when either structure falls or changes hands.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::delivery {

using memory::MemoriaJogo;

inline constexpr u8 kNoSack = 255;  // what the sack tests answer for a cell holding no sack

// Where the refusals of the delivery steps are reported.
namespace site {
inline constexpr u32 kUnloadAtCave = 0x455B28;  // unit state 20
inline constexpr u32 kDeliver = 0x455D26;       // unit state 18
}  // namespace site

// Drops every unit of resource `kind` the unit carries as sacks on its cell
// ("SacDepot" for each).
Status unload_resource(MemoriaJogo& memory, u16 unit, u8 kind);

// --- The unit states ---------------------------------------------------------------------

// Unit state 18, delivering: gives up when the depot structure is lost, else
// one step of the transport.
Status deliver(MemoriaJogo& memory, u16 unit);

// Unit state 20, unloading at a cave or depot: one step of the cave transport
// while its target structure (and, delivering to a structure, its depot)
// stands and is its owner's; otherwise the unit gives up and walks on to its
// destination.
Status unload_at_cave(MemoriaJogo& memory, u16 unit);

// "CalculTransporteEngin": the heavy transport for vehicles (types 11 to 17)
// that do not deliver to a cell, the worker delivery for every other unit.
Status transport(MemoriaJogo& memory, u16 unit);

// One step of the worker delivery, the heavy transport and the cave transport
// ("CalculDechargeCaveEngin").
Status worker(MemoriaJogo& memory, u16 unit);
Status heavy(MemoriaJogo& memory, u16 unit);
Status cave_unload(MemoriaJogo& memory, u16 unit);

// A unit delivering to a structure (work mode 2) whose depot is being
// destroyed or belongs to another player gives up: back on the map when it
// was inside (a miner leaving its mine when `work`), then off to its
// destination without a depot. True when it gave up.
Result<bool> lost_depot_with(MemoriaJogo& memory, u16 unit, bool work);
Result<bool> lost_depot(MemoriaJogo& memory, u16 unit);
Result<bool> lost_work_depot(MemoriaJogo& memory, u16 unit);

// --- Small steps the machines share ----------------------------------------------------

// A fresh path toward `cell`: destination, path request released, path state
// 0. `kind` only orders the release's stores.
Status goal_ordered(MemoriaJogo& memory, u16 unit, u16 cell, u8 kind);

// A living unit goes idle (state 7) and lets its path request go.
Status idle_release(MemoriaJogo& memory, u16 unit, u8 kind);

// Lets the unit's pending path request go, when it owns it. `kind` (0, 1 or
// 2) only orders the four stores; the result is the same.
Status release_inline(MemoriaJogo& memory, u16 unit, u8 kind);

// Appends one unit of resource `kind` to the bag ("BagPrend" with code 2; a
// full bag refuses and stays unchanged).
Status append_resource(MemoriaJogo& memory, u32 bag, u16 kind);

// Whether the unit (by its record's address) has room for another load.
Result<bool> room(const MemoriaJogo& memory, u32 unit_record);

// Counts the step timer down by one (0 wraps to 255) and returns it.
Result<u8> timer(MemoriaJogo& memory, u32 unit_record);

// Step timer 10, then delivery step 1.
Status arrive(MemoriaJogo& memory, u32 unit_record);

// Whether structure `s` is being destroyed or dismantled. An index past the
// structure table is refused.
Result<bool> destroyed(const MemoriaJogo& memory, u16 s);

// The resource of the sacks lying on the cell, or kNoSack.
Result<u8> sack_type(const MemoriaJogo& memory, u16 cell);

// Takes one sack off the pile on the cell and returns its resource; the last
// one leaves the cell empty. A cell holding no sack stays as it is and
// answers kNoSack.
Result<u8> take_sack(MemoriaJogo& memory, u16 cell);

// Sends a loaded unit (by index and record address) to its drop cell or
// depot structure.
Status depot(MemoriaJogo& memory, u16 unit, u32 unit_record);

}  // namespace ov_core::delivery
