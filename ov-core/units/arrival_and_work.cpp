// The two unit states the unit provider handles itself, arrival and work, and
// the balloon step: a unit that reached its destination comes to rest, a worker
// whose structure is lost walks out, a balloon lands on its player's call.
#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/sight.hpp"
#include "state/balloon_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/spawn.hpp"
#include "units/unit_step.hpp"

namespace ov_core::unit_step {

namespace {

constexpr u8 kInsideStructure = 2;
constexpr u8 kDismantled = 3;
constexpr u8 kBalloonInFlight = 30;
constexpr u8 kMiner = 7;
constexpr u8 kMonsters = 4;
constexpr u8 kNoOwner = 200;

// Balloon record of each player 0 to 3.
using memory_map::kBalloons;

// Where the arrival refuses a zero animation count.
constexpr u32 kArrivalDivision = 0x45643A;

constexpr u32 kMinimapUnitMark = 4;

bool dead_or_empty(u8 state) { return state == 0 || state == 4; }

// Goes idle, letting go of the path request; a dead or empty slot stays as it is.
Status stop(MemoriaJogo& mem, u32 u, u32 r, u8 state) {
  OV_ASSIGN(const u8 now, mem.get(r, unit::kState));
  if (dead_or_empty(now)) return {};
  OV_TRY(mem.put(r, unit::kState, state));
  OV_TRY(release_selection(mem, u));
  return {};
}

}  // namespace

Result<u32> arrival(MemoriaJogo& mem, u32 u) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  // Not there yet: walk on.
  OV_ASSIGN(const u16 destination, mem.get(r, unit::kDestination));
  OV_ASSIGN(const u16 cell, mem.get(r, unit::kCell));
  if (destination != cell) {
    OV_TRY(unit_movement::displace(mem, static_cast<u16>(u)));
    return 0u;
  }
  // There, but not yet facing the way it should: turn.
  OV_ASSIGN(const u8 heading, mem.get(r, unit::kDirection));
  OV_ASSIGN(const u8 facing, mem.get(r, unit::kWantedDirection));
  if (heading != facing) {
    OV_TRY(unit_movement::rotate(mem, static_cast<u16>(u)));
    return 0u;
  }
  // Come to rest: idle, or keep animating when the type has no standing pose.
  OV_ASSIGN(const u32 standing, spawn::en_arret(mem, u));
  if ((standing & 0xFFu) != 0) {
    OV_TRY(stop(mem, u, r, to_u8(UnitState::Idle)));
    return 0u;
  }
  OV_ASSIGN(const u8 count, mem.get(r, unit::kFrameCount));
  if (count == 0) return unported("EnginNextEtape arrival animation divide by zero", kArrivalDivision);
  OV_ASSIGN(const u8 frame, mem.get(r, unit::kFrame));
  OV_TRY(mem.put(r, unit::kFrame, static_cast<u8>((u32{frame} + 1u) % count)));
  return 0u;
}

Result<u32> work(MemoriaJogo& mem, u32 u) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  // Working on the map.
  OV_ASSIGN(const u8 mode, mem.get(r, unit::kWorkMode));
  if (mode != kInsideStructure) {
    OV_TRY(harvest::work(mem, static_cast<u16>(u)));
    return 0u;
  }
  // Working inside a structure that still stands and is still the owner's.
  OV_ASSIGN(const u16 w, mem.get(r, unit::kDepot));
  if (w >= memory_map::kStructureSlots) {
    return unported("EnginNextEtape work structure outside structure table", kWorkAddress);
  }
  OV_ASSIGN(const u32 s, memory_map::structure_record(w));
  OV_ASSIGN(const u8 status, mem.get(s, structure::kStatus));
  OV_ASSIGN(const u8 structure_owner, mem.get(s, structure::kOwner));
  OV_ASSIGN(const u8 owner, mem.get(r, unit::kOwner));
  if (status != kDismantled && structure_owner == owner) {
    OV_TRY(harvest::work(mem, static_cast<u16>(u)));
    return 0u;
  }
  // The structure is being dismantled or was taken: a worker inside comes out.
  OV_ASSIGN(const u8 collision, mem.get(r, unit::kPlaced));
  if (collision == 0) {
    OV_ASSIGN(const u8 type, mem.get(r, unit::kType));
    OV_ASSIGN(const u16 cell, mem.get(r, unit::kCell));
    // A miner leaves its mine.
    if (type == kMiner) {
      OV_ASSIGN(const u16 mine, mem.get(r, unit::kWorkSite));
      OV_TRY(harvest::leave_mine(mem, mine));
    }
    // Back on the map, holding its cells.
    OV_TRY(core_routines::set_unit_collision(mem, u, cell));
    OV_TRY(mem.put(r, unit::kPlaced, 1));
    // Its owner sees around it again.
    if (owner != kMonsters && owner != kNoOwner) {
      OV_ASSIGN(const u8 bonus, mem.get(r, unit::kSightBonus));
      OV_ASSIGN(const u8 range, mem.get(r, unit::kSightRadius));
      const u32 radius = u32{bonus} + u32{range};
      OV_TRY(sight::area(mem, cell, radius + 2u, owner, sight::kDiscover));
      OV_TRY(sight::area(mem, cell, radius, owner, sight::kAddSight));
    }
    // Marked on the minimap.
    OV_TRY(spawn::minimap(mem, owner, cell, kMinimapUnitMark));
  }
  // Off to its destination, no longer working anywhere.
  OV_ASSIGN(const u16 destination, mem.get(r, unit::kDestination));
  OV_TRY(spawn::order(mem, u, destination));
  OV_TRY(mem.put(r, unit::kWorkMode, 0));
  OV_TRY(mem.put(r, unit::kDepot, 0xFFFF));
  return 0u;
}

Result<u32> balloon_step(MemoriaJogo& mem, u32 u) {
  OV_ASSIGN(const u32 r, memory_map::unit_record(mem, u));
  OV_ASSIGN(const u8 o, mem.get(r, unit::kOwner));
  if (o >= balloon::kPlayers) return unported("EnginNextEtape balloon owner outside balloon table", addr::kProvider);
  const u32 balloon = kBalloons + balloon::kSize * o;
  // The player's balloon is busy elsewhere.
  OV_ASSIGN(const u16 busy, mem.get(balloon, balloon::kPorts));
  if (busy != 0) return 0u;
  // In flight.
  OV_TRY(stop(mem, u, r, kBalloonInFlight));
  // Towards the player's balloon destination.
  OV_ASSIGN(const u16 d, mem.get(balloon, balloon::kColumn));
  OV_TRY(spawn::order(mem, u, d));
  // Still on the way.
  OV_ASSIGN(const u16 n, mem.get(r, unit::kNextCell));
  if (n != d && n > 255) return 0u;
  // Landed: the balloon leaves the map.
  OV_TRY(entering::retire(mem, static_cast<u16>(u)));
  OV_TRY(stop(mem, u, r, 0));
  OV_TRY(mem.put(balloon, balloon::kUnit, 0xFFFF));
  return 0u;
}

}  // namespace ov_core::unit_step
