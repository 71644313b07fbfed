#include "structures/population.hpp"

#include "ai/ai_turn.hpp"
#include "ai/kernels.hpp"
#include "ai/raids.hpp"
#include "economy/economy_routines.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/production.hpp"
#include "units/bags.hpp"
#include "units/entering.hpp"
#include "units/spawn.hpp"

namespace ov_core::population {

namespace {

namespace mm = memory_map;

constexpr u16 kNone = 0xFFFF;
constexpr u8 kColonist = 9;
constexpr u8 kHome = 2;         // grows on a troop or a colonist
constexpr u8 kBarracks = 21;    // grows on a troop only
constexpr u8 kGrowthBonus = 2;  // bonus kind: deliveries a new colonist needs fewer
constexpr i32 kDeliveries = 5;
constexpr u32 kWestward = 1;       // the facing a new colonist is made with
constexpr u32 kBornMessage = 67;   // told to the computer players: a colonist was born
constexpr u32 kNewUnitGroup = 10;  // the computer player's group kind for new units

Result<u32> structure_of(u16 s, u32 at) {
  if (s >= mm::kStructureSlots) return unported("Habitation structure index", at);
  return mm::structure_record(s);
}

Result<bool> free_slot(const memory::MemoriaJogo& m) {
  for (u32 u = 0; u < mm::kUnitSlots; ++u) {
    OV_ASSIGN(const u32 r, mm::unit_record(m, u));
    OV_ASSIGN(const u8 state, m.get(r, unit::kState));
    if (state == 0) return true;
  }
  return false;
}

// A colonist made at the structure's origin and lodged there, off the map.
Result<u16> born(memory::MemoriaJogo& m, u16 s, u32 rec, u32 at) {
  OV_ASSIGN(const u16 origin, m.get(rec, structure::kCell));
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  OV_ASSIGN(const u32 made, spawn::create(m, origin, kWestward, kColonist, owner));
  const u16 u = static_cast<u16>(made);
  if (u == kNone) return unported("Habitation with no free unit slot", at);
  OV_TRY(entering::lodge(m, s, u));
  OV_ASSIGN(const u32 r, mm::unit_record(m, u));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (state != 0 && state != to_u8(UnitState::Dying)) {
    OV_TRY(m.put(r, unit::kState, to_u8(UnitState::OffMap)));
    OV_TRY(spawn::release(m, u));
  }
  return u;
}

Result<bool> staffed(memory::MemoriaJogo& m, u32 rec) {
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  const u32 b = rec + structure::kBag.offset;
  if (type == kHome || type == kBarracks) {
    OV_ASSIGN(const bool troop, bags::holds_troop(m, b));
    if (troop || type == kBarracks) return troop;
  }
  OV_ASSIGN(const u32 colonists, production::colonists_held(m, b));
  return colonists > 0;
}

}  // namespace

Result<bool> bag(memory::MemoriaJogo& m, u32 b) { return bags::accepts(m, b, kColonist, bags::code::kUnit); }

Status step(memory::MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s, kSite));
  OV_ASSIGN(const bool grows, staffed(m, rec));
  if (!grows) return {};
  // Enough deliveries, less the owner's bonus.
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  OV_ASSIGN(const u32 bonus, economy::bonus(m, owner, kColonist, kGrowthBonus, 0));
  OV_ASSIGN(const u16 deliveries, m.get(rec, structure::kDeliveries));
  if (i32{deliveries} < kDeliveries - static_cast<i32>(bonus)) return {};
  OV_ASSIGN(const bool slot, free_slot(m));
  if (!slot) return {};
  // A full bag keeps the deliveries for when it has room.
  OV_ASSIGN(const bool room, bag(m, rec + structure::kBag.offset));
  if (!room) return {};
  OV_TRY(m.put(rec, structure::kDeliveries, 0));
  OV_ASSIGN(const u16 u, born(m, s, rec, kSite));
  OV_TRY(ai_turn::unit_message(m, u, kBornMessage, 0));
  return {};
}

Result<u32> cheat(memory::MemoriaJogo& m, u16 s, u32 ai) {
  constexpr u32 kRefused = 0xFFFFFFFFu;
  OV_ASSIGN(const u32 rec, structure_of(s, kCheatSite));
  OV_ASSIGN(const bool slot, free_slot(m));
  if (!slot) return kRefused;
  OV_ASSIGN(const bool room, bag(m, rec + structure::kBag.offset));
  if (!room) return kRefused;
  OV_ASSIGN(const u16 u, born(m, s, rec, kCheatSite));
  OV_ASSIGN(const u32 group, kernels::first_group(m, ai, kNewUnitGroup));
  OV_TRY(raids::add_unit(m, group, u));
  return 1u;
}

}  // namespace ov_core::population
