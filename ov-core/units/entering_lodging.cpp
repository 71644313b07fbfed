// What a structure does with a unit that reaches it: lodging (the stock it
// carries goes to the structure's owner), a hangar's door, mending, taking the
// unit off the map, making it a colonist, and an envoy's alliance proposal.
#include "ai/task_solver.hpp"
#include "economy/economy_routines.hpp"
#include "economy/stock_intake.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "services/message_boxes.hpp"
#include "services/requests.hpp"
#include "services/selection_lists.hpp"
#include "services/sight.hpp"
#include "services/unit_voices.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/ownership.hpp"
#include "units/bags.hpp"
#include "units/entering.hpp"
#include "units/entering_internal.hpp"

namespace ov_core::entering {

namespace {

using namespace detail;

constexpr u8 kPlayers = 4;
constexpr u32 kAlliancePatience = 800;  // frames a proposal waits for an answer
constexpr u32 kTakeoverSound = 66;

}  // namespace

Result<bool> lodge(MemoriaJogo& m, u16 s, u16 u) {
  OV_ASSIGN(const u32 rec,
            structure_record(s, "BatimentLogeEngin structure index outside the structure table", site::kLodgeSound));
  OV_ASSIGN(const u32 r, unit_record(m, u, "BatimentLogeEngin unit index outside the unit table", site::kLodgeSound));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  OV_ASSIGN(const u8 y, m.get(rec, structure::kType));
  OV_ASSIGN(const u8 so, m.get(rec, structure::kOwner));
  OV_ASSIGN(const u8 uo, m.get(r, unit::kOwner));
  // An envoy at another player's trading post or barracks.
  if (k == kEnvoy && (y == kBarracks || y == kTradingPost) && so != uo) {
    if (y == kTradingPost) return open_trade(m, s, u, site::kLodgeSound);
    return true;
  }
  // Another player's structure that is held by its own units refuses.
  const u32 structure_bag = rec + structure::kBag.offset;
  bool occupied = false;
  if (y == kBarracks || y == 21) {
    OV_ASSIGN(occupied, bags::holds_troop(m, structure_bag));
  }
  if (!occupied && y != 21) {
    OV_ASSIGN(const u32 colonists, bags::contains(m, structure_bag, kColonist, kBagUnit));
    occupied = (colonists & 0xFFFF) != 0;
  }
  if (occupied && so != uo) return false;
  OV_ASSIGN(const Registers room, place_free(m, Registers{.eax = s, .edx = 0, .ebx = 0, .ecx = u}));
  if ((room.eax & 0xFF) == 0) return false;
  // What the unit carries goes into the stock, resource 2 first.
  if (k != kColonist) {
    const u32 unit_bag = r + unit::kBag.offset;
    OV_TRY(stock_intake::unload(m, unit_bag, 2, uo, s));
    OV_TRY(stock_intake::unload(m, unit_bag, 1, uo, s));
  }
  // Nobody's structure becomes the unit owner's.
  if (so == kNoOwner) {
    OV_TRY(m.put(rec, structure::kOwner, uo));
    OV_TRY(habitable(m, s));
    OV_TRY(discovery::structure_minimap(m, s, true));
    OV_TRY(ownership::init_player(m, Registers{.eax = s, .ecx = uo}));
    OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
    OV_ASSIGN(const u32 handle, m.get(rec, structure::kSound));
    if (uo == local && handle == 0xFFFFFFFFu) {
      OV_ASSIGN(const u16 origin, m.get(rec, structure::kCell));
      OV_ASSIGN(const u32 volume, unit_voices::volume(m, origin));
      const std::array<u32, 4> request = {kTakeoverSound, (u32{y} << 16) + 0x2700u, rec + structure::kSound.offset, 0};
      OV_TRY(player::sound(m, site::kLodgeSound, 1, request, 1, volume));
    }
  }
  OV_TRY(bags::take(m, structure_bag, u, kBagUnit));
  return true;
}

Result<bool> stock_unit(MemoriaJogo& m, u16 s, u16 u) {
  OV_ASSIGN(const u32 rec,
            structure_record(s, "hangar entry structure index outside the structure table", site::kStockDeselect));
  OV_ASSIGN(const u32 r, unit_record(m, u, "hangar entry unit index outside the unit table", site::kStockDeselect));
  OV_ASSIGN(const u16 count, m.get(rec + structure::kBag.offset, bag::kCount));
  OV_ASSIGN(const u8 capacity, m.u8(memory_map::kHangarCapacity));
  if (count > capacity / 2u) return false;
  OV_ASSIGN(const u8 claim, m.get(rec, structure::kClaim));
  if (claim != 0) return false;
  OV_ASSIGN(const u16 at_door, m.get(rec, structure::kAtDoor));
  if (at_door != 0 && at_door != kNone) return false;
  OV_TRY(m.put(rec, structure::kStatus, kTakingIn));
  OV_TRY(m.put(rec, structure::kClaim, 1));
  OV_TRY(m.put(rec, structure::kOrderPhase, 0));
  OV_TRY(m.put(rec, structure::kFlightDx, 0));
  OV_TRY(m.put(rec, structure::kFlightDy, 0));
  OV_TRY(m.put(rec, structure::kAtDoor, u));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  OV_TRY(m.put(rec, structure::kOrderType, k));
  return true;
}

Status repair_start(MemoriaJogo& m, u16 s, u16 u) {
  OV_ASSIGN(const u32 rec,
            structure_record(s, "repair start structure index outside the structure table", site::kWorkshopDeselect));
  OV_ASSIGN(const u32 r, unit_record(m, u, "repair start unit index outside the unit table", site::kWorkshopDeselect));
  OV_ASSIGN(const u8 k, m.get(r, unit::kType));
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  // The cost mark is kept per player, and the cost per unit type.
  if (owner >= kPlayers) return unported("repair start owner above 3", site::kWorkshopDeselect);
  if (k >= unit_type::kTypes) return unported("repair start unit type above 25", site::kWorkshopDeselect);
  OV_TRY(m.put(rec, structure::kStatus, kTakingIn));
  OV_TRY(m.put(rec, structure::kRepairFlag, 1));
  OV_TRY(m.put(rec, structure::kClaim, 1));
  OV_TRY(m.put(rec, structure::kOrderPhase, 0));
  OV_TRY(m.put(rec, structure::kFlightDx, 0));
  OV_TRY(m.put(rec, structure::kFlightDy, 0));
  OV_TRY(m.put(rec, structure::kOrderType, k));
  OV_TRY(m.put(rec, structure::kAtDoor, u));
  OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
  const u32 progress = u32{hp} * 100u;
  OV_TRY(m.put(rec, structure::kOrderProgress, progress));
  // The cost already accounted for: half the type's first cost for each full
  // hit point; the structure charges its owner as the mending passes it.
  OV_ASSIGN(const u16 cost, m.get(memory_map::unit_type_record(k), unit_type::kCosts.entry<0>()));
  const u32 mark = ((u32{cost} / 2u) * progress) / 10000u;
  return m.set_u16(memory_map::kRepairCostMarks + 2u * owner, static_cast<u16>(mark));
}

Status retire(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_record(m, u, "RetireEngin unit index outside the unit table", site::kRetire));
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_TRY(selection::deselect_unit(m, u));
  // Off the collision maps, at its cell and the cell it holds.
  OV_TRY(unit_movement::occupy(m, u, cell, false));
  OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
  if (home != cell) OV_TRY(unit_movement::occupy(m, u, home, false));
  OV_TRY(m.put(r, unit::kPlaced, 0));
  // Off the minimap, and its sight goes.
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_TRY(sight::minimap(m, owner, cell, 5));
  if (owner == kMonsters || owner == kNoOwner) return {};
  OV_ASSIGN(const u8 sight, m.get(r, unit::kSightRadius));
  OV_ASSIGN(const u8 bonus, m.get(r, unit::kSightBonus));
  return sight::area(m, cell, u32{sight} + bonus, owner, sight::kRemoveSight);
}

Status reset_type(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit_record(m, u, "EnginResetType unit index outside the unit table", site::kLodgedDeselect));
  // The colonist's characteristics, byte by byte in the legacy order.
  struct Byte {
    u32 offset;
    u8 value;
  };
  static constexpr Byte kColonistBytes[] = {
      {unit::kType.offset, kColonist},
      {147, 1},
      {152, 2},
      {167, 2},
      {168, 4},
      {165, 8},
      {unit::kByte157.offset, 255},
      {172, 3},
      {173, 3},
      {153, 0},
      {unit::kSightRadius.offset, 5},
  };
  for (const Byte& b : kColonistBytes) OV_TRY(m.set_u8(r + b.offset, b.value));
  // An empty bag that holds nothing.
  const u32 b = r + unit::kBag.offset;
  OV_TRY(m.put(b, bag::kCount, 0));
  OV_TRY(m.put(b, bag::kLoad, 0));
  OV_TRY(m.put(b, bag::kFirstShown, 0));
  OV_TRY(m.put(b, bag::kCapacity, 0));
  OV_TRY(memory_map::fill(m, b + bag::kValues.offset, 2 * bag::kEntries, 0));
  OV_TRY(memory_map::fill(m, b + bag::kCodes.offset, bag::kEntries, 0));
  // No more hit points than a colonist has.
  OV_ASSIGN(const u16 full, m.get(memory_map::unit_type_record(kColonist), unit_type::kFullHitPoints));
  OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
  if (hp > full) OV_TRY(m.put(r, unit::kHitPoints, full));
  return {};
}

Status propose_alliance(MemoriaJogo& m, u8 a, u8 b) {
  OV_ASSIGN(const u32 allied, economy::allied(m, a, b));
  if ((allied & 0xFF) != 0) {
    OV_TRY(message_boxes::reset_allie(m, a, b));
    return message_boxes::reset_allie(m, b, a);
  }
  OV_ASSIGN(const u32 kind, economy::player_type(m, b));
  switch (kind & 0xFF) {
    case 2: {
      // The computer player weighs the proposal in a task of its own.
      const std::array<u32, 8> task = {b, 40, a, 0, 0, 0, 0, 0};
      OV_TRY(task_solver::post(m, task));
      return {};
    }
    case 1: {
      OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
      if (b != local) return {};
      if (a >= kPlayers || b >= kPlayers)
        return unported("alliance proposal of a player above 3", site::kAllianceSpent);
      OV_TRY(message_boxes::set(m, 33, 605));
      OV_TRY(m.set_u32(memory_map::kAllianceContact + 16u * b + 4u * a, kAlliancePatience));
      OV_TRY(core_routines::init_zone(m, 1));
      return {};
    }
    default:
      return {};
  }
}

}  // namespace ov_core::entering
