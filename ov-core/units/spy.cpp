#include "units/spy.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "combat/projectiles.hpp"
#include "economy/economy_routines.hpp"
#include "economy/stock_intake.hpp"
#include "movement/unit_movement.hpp"
#include "research/research_items.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "services/selection_lists.hpp"
#include "services/unit_voices.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/eating.hpp"
#include "units/entering.hpp"
#include "units/hunger.hpp"
#include "units/spawn.hpp"

namespace ov_core::spy {

namespace {

namespace mm = memory_map;

constexpr u16 kNone = 0xFFFF;
constexpr u8 kNeutral = 200;

constexpr u8 kStatusDismantled = 3;
constexpr u32 kResearchAction = 3;

// The nova's structure is ready to fire in this progression state.
constexpr u8 kNovaReady = 3;

// Sympathy changes.
constexpr u32 kSympathyResource = 3;
constexpr u32 kSympathyResearch = 4;
constexpr u32 kSympathyNova = 8;

// What the local thief's player is told.
constexpr u16 kTheftSucceeded = 501;
constexpr u16 kThiefCaught = 502;
constexpr u8 kCaughtPenalty = 5;  // points of chance a caught thief costs

// Research records: the player's levels from +0, the research it works on at +4.
constexpr u32 kResearchCurrent = 4;

// The nova projectile: kind 30 from the structure's cell, mode 3, its offsets.
constexpr u32 kNovaKind = to_u8(ProjectileKind::Nova);
constexpr u32 kNovaMode = 3;
constexpr u32 kNovaOffsetX = 0x43;
constexpr u32 kNovaOffsetY = static_cast<u32>(-34);

// Legacy places.
constexpr u32 kAnswerSite = 0x4733DB;  // the first thief answers

Result<u32> unit(MemoriaJogo& m, u32 u) { return player::unit(m, u); }

Result<u32> structure(u32 s, u32 at) {
  if (s >= mm::kStructureSlots) return unported("structure index past the structure table", at);
  return mm::structure_record(s);
}

// The living units of the player's selection list it owns, in list order.
// The list holds 255 entries at most; players above 3 have none.
Result<std::vector<u16>> own_selected(MemoriaJogo& m, u8 player, u32 at) {
  OV_ASSIGN(const std::vector<u16> living, selection::living(m, player, at));
  std::vector<u16> out;
  for (const u16 u : living) {
    OV_ASSIGN(const u32 r, unit(m, u));
    OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
    if (owner == player) out.push_back(u);
  }
  return out;
}

Result<u8> local_player(const MemoriaJogo& m) { return m.u8(mm::kLocalPlayer); }

Status sympathy(MemoriaJogo& m, u32 a, u32 b, u32 change) { return economy::sympathy(m, a, b, change); }

Status chance_of(MemoriaJogo& m, u8 player, u8 chance) { return m.set_u8(mm::kTheftChance + player, chance); }

// A research theft: the thief's player gains a level of its own research when
// the victim knows more of the research the victim works on. Whether it did.
Result<bool> steal_research(MemoriaJogo& m, u8 f, u8 q) {
  OV_TRY(sympathy(m, f, q, kSympathyResearch));
  OV_ASSIGN(const u8 i, m.u8(mm::kResearch + player_research::kSize * f + kResearchCurrent));
  // The levels fill the first bytes of a player's record; an index past the
  // record would compare other players' bytes.
  if (i >= player_research::kSize) return unported("spy theft research index past the record", kWalkAndSteal);
  OV_ASSIGN(const u8 thief_knows, m.u8(mm::kResearch + player_research::kSize * q + i));
  OV_ASSIGN(const u8 victim_knows, m.u8(mm::kResearch + player_research::kSize * f + i));
  if (thief_knows >= victim_knows) return false;
  OV_ASSIGN(const u8 local, local_player(m));
  if (q == local) OV_TRY(message(m, kTheftSucceeded));
  OV_TRY(research_items::complete(m, q));
  return true;
}

// A resource theft: half of what the victim's two counters of the resource
// differ by goes to the thief's player's first store. With no store to carry
// it to, nothing changes hands and the victim keeps its resource.
Status steal_resource(MemoriaJogo& m, u8 f, u8 q, u16 action) {
  OV_TRY(sympathy(m, f, q, kSympathyResource));
  const u8 k = static_cast<u8>(action % 3);
  const u32 counters = mm::kPlayerStock + 32u * f + 8u * k;
  OV_ASSIGN(const u16 first, m.get(counters, stock::kReserve));
  OV_ASSIGN(const u16 second, m.get(counters, stock::kAmount));
  const u16 half = static_cast<u16>(static_cast<u16>(second - first) / 2u);
  OV_ASSIGN(const u16 store, find_structure(m, q));
  if (store == kNone) return {};
  OV_TRY(eating::debit(m, k, half, f));
  OV_TRY(stock_intake::credit(m, k, half, q, store));
  OV_ASSIGN(const u8 local, local_player(m));
  if (q == local) OV_TRY(message(m, kTheftSucceeded));
  return {};
}

}  // namespace

Status steal(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit(m, u));
  OV_ASSIGN(const u16 e, m.get(r, unit::kTargetStructure));
  OV_ASSIGN(const u32 er, structure(e, kWalkAndSteal));
  OV_ASSIGN(const u8 f, m.get(er, structure::kOwner));
  OV_ASSIGN(const u8 q, m.get(r, unit::kOwner));
  OV_ASSIGN(const u32 roll, core_routines::random(m));
  OV_ASSIGN(const u8 chance, m.u8(mm::kTheftChance + q));
  OV_ASSIGN(const u8 local, local_player(m));
  if (roll % 100u > chance) {
    OV_TRY(chance_of(m, q, chance < kCaughtPenalty ? u8{0} : static_cast<u8>(chance - kCaughtPenalty)));
    OV_TRY(spent(m, u));
    if (q == local) OV_TRY(message(m, kThiefCaught));
    return {};
  }
  OV_ASSIGN(const u16 action, m.get(r, unit::kQueue, 0));
  if (action == kResearchAction) {
    OV_ASSIGN(const bool stolen, steal_research(m, f, q));
    if (!stolen) return spent(m, u);
  } else {
    OV_TRY(steal_resource(m, f, q, action));
  }
  OV_TRY(chance_of(m, q, static_cast<u8>(chance / 2u)));
  return spent(m, u);
}

Status message(MemoriaJogo& m, u16 number) { return message_boxes::set(m, message_boxes::kKindEvent, number); }

Status recentre(MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u16 width, m.u16(mm::kViewWidth));
  OV_ASSIGN(const u16 height, m.u16(mm::kViewHeight));
  OV_ASSIGN(const u16 map_width, m.u16(mm::kMapWidth));
  OV_ASSIGN(const u16 map_height, m.u16(mm::kMapHeight));
  // Centred on the cell, kept inside the map on every side: never below 0,
  // and never so far that the view reaches past the map's far edge.
  const auto origin = [](u32 at, u16 view, u16 map) -> u16 {
    const i32 wanted = static_cast<i32>(at) - view / 2;
    const i32 furthest = map > view ? map - view : 0;
    return static_cast<u16>(std::clamp(wanted, 0, furthest));
  };
  OV_TRY(m.set_u16(mm::kOriginX, origin(cell % 256u, width, map_width)));
  return m.set_u16(mm::kOriginY, origin(cell / 256u, height, map_height));
}

Status send_to_steal(MemoriaJogo& m, u8 player, u16 s, u8 action) {
  OV_ASSIGN(const std::vector<u16> thieves, own_selected(m, player, kAnswerSite));
  OV_ASSIGN(const u8 local, local_player(m));
  bool first = true;
  for (const u16 u : thieves) {
    OV_ASSIGN(const u32 r, unit(m, u));
    OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Spying)));
    OV_TRY(spawn::release(m, u));
    OV_TRY(m.put(r, unit::kQueue, 0, action));
    OV_TRY(m.put(r, unit::kTargetStructure, s));
    OV_ASSIGN(const u32 cell, core_routines::building_cell(m, s));
    OV_TRY(m.put(r, unit::kDestination, static_cast<u16>(cell)));
    OV_TRY(spawn::release(m, u));
    OV_TRY(m.put(r, unit::kPathState, 0));
    if (first) {
      first = false;
      if (player == local) {
        const u32 voice = action < kResearchAction ? 28u : 27u;
        OV_TRY(unit_voices::ask(m, u, voice, 0));
      }
    }
  }
  return {};
}

Status walk_and_steal(MemoriaJogo& m, u16 u) {
  OV_ASSIGN(const u32 r, unit(m, u));
  OV_ASSIGN(const u16 e, m.get(r, unit::kTargetStructure));
  OV_ASSIGN(const u32 er, structure(e, kWalkAndSteal));
  OV_ASSIGN(const u8 f, m.get(er, structure::kOwner));
  OV_ASSIGN(const u8 status, m.get(er, structure::kStatus));
  OV_ASSIGN(const u8 q, m.get(r, unit::kOwner));

  // The theft is off.
  if (f == kNeutral || status == kStatusDismantled || f == q) {
    OV_ASSIGN(const u16 to, m.get(r, unit::kDestination));
    OV_TRY(spawn::order(m, u, to));
    return m.put(r, unit::kTargetStructure, kNone);
  }

  // Not there yet: a step towards the structure.
  OV_ASSIGN(const u16 at, m.get(r, unit::kCell));
  OV_ASSIGN(const bool touching, entering::adjacent(m, e, at));
  if (!touching) {
    OV_ASSIGN(const u16 to, m.get(r, unit::kDestination));
    if (to == at) {
      OV_ASSIGN(const u32 cell, core_routines::building_cell(m, e));
      OV_TRY(m.put(r, unit::kDestination, static_cast<u16>(cell)));
      OV_TRY(spawn::release(m, u));
      OV_TRY(m.put(r, unit::kPathState, 0));
    }
    OV_TRY(unit_movement::displace(m, u));
    return {};
  }

  return steal(m, u);
}

Status fatigue_select(MemoriaJogo& m, u8 player, u32 site) {
  OV_ASSIGN(const std::vector<u16> units, own_selected(m, player, site));
  for (const u16 u : units) {
    OV_ASSIGN(const u32 r, unit(m, u));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if ((core_routines::type_tires(type) & 0xFFu) != 0) OV_TRY(hunger::set(m, u));
  }
  return {};
}

Status launch_nova(MemoriaJogo& m, u8 player, u16 cell) {
  OV_ASSIGN(const u16 s, player::selected_structure(m, player));
  if (s == kNone) return {};
  OV_ASSIGN(const u32 r, structure(s, kWalkAndSteal));
  OV_ASSIGN(const u8 ready, m.get(r, structure::kProgressionState));
  if (ready != kNovaReady) return {};
  OV_ASSIGN(const u16 start, m.get(r, structure::kCell));
  projectiles::Launch nova;
  nova.kind = static_cast<u8>(kNovaKind);
  nova.source = start;
  nova.target = cell;
  nova.mode = static_cast<u8>(kNovaMode);
  nova.amount = s;
  nova.offset_x = static_cast<u16>(kNovaOffsetX);
  nova.offset_y = static_cast<u16>(kNovaOffsetY);
  OV_TRY(projectiles::init(m, nova));
  OV_TRY(sympathy(m, player, player, kSympathyNova));
  OV_ASSIGN(const u16 again, player::selected_structure(m, player));
  OV_ASSIGN(const u32 fired, structure(again, kWalkAndSteal));
  OV_TRY(m.put(fired, structure::kRepairFlag, 0));
  OV_TRY(m.put(fired, structure::kProgressionState, 0));
  return m.put(fired, structure::kProgressionSteps, 1);
}

Status spent(MemoriaJogo& m, u16 u) {
  OV_TRY(entering::retire(m, u));
  OV_ASSIGN(const bool living, player::alive(m, u));
  if (!living) return {};
  OV_ASSIGN(const u32 r, unit(m, u));
  OV_TRY(m.put(r, unit::kState, 0));
  return spawn::release(m, u);
}

Result<u16> find_structure(MemoriaJogo& m, u8 player) {
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 r, mm::structure_record(s));
    OV_ASSIGN(const u8 status, m.get(r, structure::kStatus));
    OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
    OV_ASSIGN(const u8 type, m.get(r, structure::kType));
    if (status != 0 && owner == player && type == to_u8(StructureType::Cave)) return static_cast<u16>(s);
  }
  return kNone;
}

}  // namespace ov_core::spy
