#include "units/unit_step.hpp"

#include <array>
#include <initializer_list>

#include "ai/ai_turn.hpp"
#include "combat/battle.hpp"
#include "combat/death.hpp"
#include "combat/unit_attack.hpp"
#include "economy/economy_routines.hpp"
#include "frame/call_by_name.hpp"
#include "frame/routine_registry.hpp"
#include "input/player_orders.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "spells/spell_orders.hpp"
#include "spells/spell_queries.hpp"
#include "state/memory_map.hpp"
#include "structures/cave.hpp"
#include "structures/dismantling.hpp"
#include "structures/footprints.hpp"
#include "structures/gates.hpp"
#include "structures/hospital.hpp"
#include "structures/learning.hpp"
#include "structures/nova_launcher.hpp"
#include "structures/population.hpp"
#include "structures/production.hpp"
#include "structures/research_building.hpp"
#include "structures/support_structures.hpp"
#include "structures/turret.hpp"
#include "units/delivery.hpp"
#include "units/eating.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/hunger.hpp"
#include "units/idle.hpp"
#include "units/machine_step.hpp"
#include "units/repair.hpp"
#include "units/spy.hpp"
#include "util/arith.hpp"

namespace ov_core::unit_step {

namespace {

using Args = std::span<const u32>;

using arith::low16;

// Error texts of a state whose target the engine does not know, by state.
constexpr std::array<std::string_view, addr::kUnitStates> kUnknownState = {
    "EnginNextEtape state 0",  "EnginNextEtape state 1",  "EnginNextEtape state 2",  "EnginNextEtape state 3",
    "EnginNextEtape state 4",  "EnginNextEtape state 5",  "EnginNextEtape state 6",  "EnginNextEtape state 7",
    "EnginNextEtape state 8",  "EnginNextEtape state 9",  "EnginNextEtape state 10", "EnginNextEtape state 11",
    "EnginNextEtape state 12", "EnginNextEtape state 13", "EnginNextEtape state 14", "EnginNextEtape state 15",
    "EnginNextEtape state 16", "EnginNextEtape state 17", "EnginNextEtape state 18", "EnginNextEtape state 19",
    "EnginNextEtape state 20", "EnginNextEtape state 21", "EnginNextEtape state 22", "EnginNextEtape state 23",
    "EnginNextEtape state 24"};

// --- Handlers of the unit behaviour chains, structures and player orders ------------
// Not part of this engine yet: each ends in its own UnportedCallee.

Result<u32> unit_chain(std::string_view name, u32 target) { return unported(name, target); }

// The before-state and after-reload steps of the unit progression.
Status before_state(MemoriaJogo& mem, u32 unit) { return machine_step::before_state(mem, unit); }
Status after_reload(MemoriaJogo& mem, u32 record, u8 type) { return machine_step::after_reload(mem, record, type); }
// Timed spell damage: the period is the effect duration of spell 2.
Result<u32> spell_period(MemoriaJogo& mem) { return spell_queries::ask(mem, addr::kSpellTimerQuery, 2); }
// Puts a unit to death.
Status death(MemoriaJogo& mem, u32 unit) { return death::start_dying(mem, static_cast<u16>(unit)); }
// Sends a tired unit to rest.
Status rest(MemoriaJogo& mem, u32 unit) { return hunger::set(mem, unit); }
// The step of a structure being dismantled.
Status dismantle(MemoriaJogo& mem, u32 structure) { return dismantling::dismantle(mem, structure); }

// --- Counting -------------------------------------------------------------------------

Status add_u16(MemoriaJogo& mem, u32 at) {
  OV_ASSIGN(const u16 v, mem.u16(at));
  return mem.set_u16(at, static_cast<u16>(v + 1u));
}

Status add_u32(MemoriaJogo& mem, u32 at) {
  OV_ASSIGN(const u32 v, mem.u32(at));
  return mem.set_u32(at, v + 1u);
}

// The per-owner counters only have rows for owners 0 to 3 (per type) and 0 to 4.
Status count_unit(MemoriaJogo& mem, u8 owner, u8 type) {
  if (owner != 200 && owner != 4) {
    if (owner > 3 || type >= addr::kUnitTypes) {
      return unported("CalculEnginNextEtape counter outside its table", addr::kProvider);
    }
    OV_TRY(add_u16(mem, memory_map::kUnitsPerPlayerType + addr::kLivingByTypeStride * owner + 2u * type));
  }
  return {};
}

}  // namespace

Result<u32> unit_record(const MemoriaJogo& mem, u32 unit) { return core_routines::unit(mem, unit); }

// --- The provider -----------------------------------------------------------------------

namespace {

Result<u32> r_calcul_engin_next_etape(MemoriaJogo& mem, Args) { return unit_loop(mem); }
Result<u32> r_calcul_batiment_next_etape(MemoriaJogo& mem, Args) { return structure_loop(mem); }
Result<u32> r_engin_next_etape(MemoriaJogo& mem, Args a) { return next_unit(mem, low16(a[0])); }
Result<u32> r_batiment_next_etape(MemoriaJogo& mem, Args a) {
  OV_TRY(next_structure(mem, low16(a[0])));
  return 0u;
}
Result<u32> r_engin_occupe_case(MemoriaJogo& mem, Args a) { return occupies(mem, low16(a[0]), a[1], a[2]); }
Result<u32> r_engin_trouve_cible(MemoriaJogo& mem, Args a) { return find_target(mem, low16(a[0])); }
Result<u32> r_ia_test_utilite(MemoriaJogo& mem, Args a) {
  if ((a[0] & 0xFFu) == 1) OV_TRY(test_message(mem, low16(a[1])));
  return 0u;
}
Result<u32> r_iag_mess_test_send_message_engin(MemoriaJogo& mem, Args a) {
  OV_TRY(test_message(mem, low16(a[0])));
  return 0u;
}

constexpr frame::NamedRoutine kRoutines[] = {
    {"CalculEnginNextEtape", 0, r_calcul_engin_next_etape},
    {"CalculBatimentNextEtape", 0, r_calcul_batiment_next_etape},
    {"EnginNextEtape", 1, r_engin_next_etape},
    {"BatimentNextEtape", 1, r_batiment_next_etape},
    {"EnginOccupeCase", 3, r_engin_occupe_case},
    {"EnginTrouveCible", 1, r_engin_trouve_cible},
    {"IATestUtilite", 2, r_ia_test_utilite},
    {"iagMessTestSendMessageEngin", 1, r_iag_mess_test_send_message_engin},
};

}  // namespace

frame::ProviderTable routines() { return {kRoutines, "unknown unit frame provider", addr::kProvider}; }

Result<u32> call(MemoriaJogo& mem, std::string_view name, std::span<const u32> args) {
  return frame::call_at(frame::Provider::Units, mem, name, args);
}

// --- Unit loop ----------------------------------------------------------------------------

Result<u32> unit_loop(MemoriaJogo& mem) {
  // Clear the counters (the per-type row of owner 4 is left alone).
  OV_TRY(mem.set_u16(memory_map::kOtherLiving, 0));
  OV_TRY(mem.set_u16(memory_map::kLocalLivingUnits, 0));
  for (u32 o = 0; o < 4; ++o) {
    for (u32 t = 0; t < addr::kUnitTypes; ++t) {
      OV_TRY(mem.set_u16(memory_map::kUnitsPerPlayerType + addr::kLivingByTypeStride * o + 2 * t, 0));
    }
    OV_TRY(mem.set_u16(memory_map::kUnitsPerOwner + 2 * o, 0));
  }
  OV_TRY(mem.set_u16(memory_map::kUnitsPerOwner + 2 * 4, 0));

  // Every unit slot in order.
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const u32 r, unit_record(mem, i));
    OV_ASSIGN(const u8 state, mem.u8(r + unit::kState));
    if (state == 0) continue;
    if (state == 4) {  // dying: stepped, not counted
      OV_TRY(next_unit(mem, i));
      continue;
    }
    OV_ASSIGN(const u8 owner, mem.u8(r + unit::kOwner));
    OV_ASSIGN(const u8 type, mem.u8(r + unit::kType));
    OV_TRY(count_unit(mem, owner, type));
    OV_TRY(test_message(mem, i));
    if (type != 17) {  // balloons are not counted as living
      OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
      OV_TRY(add_u16(mem, owner == local ? memory_map::kLocalLivingUnits : memory_map::kOtherLiving));
    }
    if (owner != 200 && type != 5) {  // nor, per owner, are type 5 and nobody's units
      if (owner > 4) return unported("CalculEnginNextEtape counter outside its table", addr::kProvider);
      OV_TRY(add_u16(mem, memory_map::kUnitsPerOwner + 2u * owner));
    }
    OV_TRY(next_unit(mem, i));
  }
  return 0u;
}

// --- Structure loop ------------------------------------------------------------------------

Result<u32> structure_loop(MemoriaJogo& mem) {
  // Empty the hangar table.
  OV_TRY(economy::call(mem, "ResetTableauHangar", {}));
  OV_ASSIGN(const u16 divisor, mem.u16(memory_map::kStructureDivisor));
  if (divisor == 0) return unported("CalculBatimentNextEtape divide by zero", 0x4281E5);
  // Clear flag A once every `divisor` frames.
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  if (frame % divisor == 0) OV_TRY(mem.set_u8(memory_map::kStructureFlagA, 0));
  // Count the structures per owner afresh.
  for (u32 o = 0; o < 4; ++o) OV_TRY(mem.set_u32(memory_map::kStructuresByOwner + 4 * o, 0));

  // Every standing structure in order.
  for (u32 i = 0; i < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 s, memory_map::structure_record(i));
    OV_ASSIGN(const u8 status, mem.u8(s + structure::kStatus));
    if (status == 0) continue;
    // Counted for its owner, except types 9, 12 and 17.
    OV_ASSIGN(const u8 owner, mem.u8(s + structure::kOwner));
    OV_ASSIGN(const u8 type, mem.u8(s + structure::kType));
    if (owner <= 3 && type != 9 && type != 12 && type != 17) {
      OV_TRY(add_u32(mem, memory_map::kStructuresByOwner + 4u * owner));
    }
    // A structure being taken down is dismantled.
    if (status == 3) {
      OV_TRY(dismantle(mem, i));
      continue;
    }
    // Its own step, then discovery and lighting.
    OV_TRY(next_structure(mem, i));
    // The core routines of these steps are called straight, not by name.
    // The footprint they all read first is read once and again only after a
    // write: between writes the image holds still, so each read would see
    // the same fields (or fail the same way) as the first.
    OV_ASSIGN(core_routines::BuildingFootprint footprint, core_routines::building_footprint(mem, i));
    bool footprint_current = true;
    const auto visible = [&](u32 player, bool ring) -> Result<u32> {
      if (!footprint_current) {
        OV_ASSIGN(footprint, core_routines::building_footprint(mem, i));
        footprint_current = true;
      }
      return core_routines::building_visible(mem, footprint, player, ring);
    };
    OV_ASSIGN(const u32 cell_word, core_routines::building_cell(mem, i, footprint));
    const u32 cell = low16(cell_word);
    // Discovery by the other players. The tests answer in their low byte.
    for (u32 p = 0; p < 4; ++p) {
      OV_ASSIGN(const u8 now_owner, mem.u8(s + structure::kOwner));
      if (p == now_owner) continue;
      OV_ASSIGN(const u32 cell_seen,
                core_routines::cell_test(mem, cell, p, core_routines::CellTest::CaseEstDecouverte));
      if ((cell_seen & 0xFFu) != 0) continue;
      OV_ASSIGN(const u32 seen, visible(p, false));
      if ((seen & 0xFFu) != 0) {
        footprint_current = false;
        OV_TRY(core_routines::building_discover(mem, i, p));
      }
    }
    // Lighting, called only when a player's lit flag changes.
    for (u32 j = 0; j < 4; ++j) {
      OV_ASSIGN(const u8 now_owner, mem.u8(s + structure::kOwner));
      if (j == now_owner) continue;
      OV_ASSIGN(const u32 contour, visible(j, true));
      const bool lit = (contour & 0xFFu) != 0;
      OV_ASSIGN(const u8 flag, mem.u8(s + structure::kLit + j));
      if (lit != (flag != 0)) {
        footprint_current = false;
        OV_TRY(core_routines::building_light(mem, i, j, lit ? 1u : 0u));
        OV_TRY(mem.set_u8(s + structure::kLit + j, lit ? 1 : 0));
      }
    }
  }
  OV_TRY(mem.set_u8(memory_map::kStructureFlagB, 0));
  return 0u;
}

// --- Unit step ----------------------------------------------------------------------------------

Result<u32> next_unit(MemoriaJogo& mem, u32 u) {
  // Slots past the unit table would be written into whatever follows it.
  if (u >= memory_map::kUnitSlots) return unported("EnginNextEtape unit outside unit table", addr::kProvider);
  OV_ASSIGN(const u32 r, unit_record(mem, u));
  OV_ASSIGN(const u8 s0, mem.u8(r + unit::kState));
  // A living unit's sound: whether it finished, and its flag cleared.
  u8 owner = 0;
  u8 type = 0;
  bool quiet = true;
  if (s0 != 0) {
    OV_ASSIGN(owner, mem.u8(r + unit::kOwner));
    OV_ASSIGN(type, mem.u8(r + unit::kType));
    OV_ASSIGN(const u32 handle, mem.u32(r + unit::kSound));
    if (handle != 0xFFFFFFFFu) return unported("EnginNextEtape sound handle", 0x454479);
    OV_ASSIGN(const u8 done, mem.u8(r + unit::kSoundDone));
    OV_TRY(mem.set_u8(r + unit::kSoundDone, 0));
    quiet = done == 0;
  }
  // A unit gone or dying goes straight to its state.
  OV_ASSIGN(const u32 r3, unit_record(mem, u));
  OV_ASSIGN(const u8 s, mem.u8(r3 + unit::kState));
  if (s == 0 || s == 4) return switch_state(mem, u, r3);
  // Type 16 animates on its own delay.
  OV_ASSIGN(const u8 current_type, mem.u8(r + unit::kType));
  if (current_type == 16) {
    OV_ASSIGN(const u8 counter, mem.u8(r + unit::kDelayCounter));
    const u8 next = static_cast<u8>(counter + 1u);
    OV_TRY(mem.set_u8(r + unit::kDelayCounter, next));
    OV_ASSIGN(const u8 delay, mem.u8(r + unit::kDelay));
    if (delay == next) {
      OV_ASSIGN(const u8 n, mem.u8(r + unit::kFrameCount));
      if (n == 0) return unported("EnginNextEtape type-16 zero animation count", 0x454521);
      OV_ASSIGN(const u8 frame, mem.u8(r + unit::kFrame));
      OV_TRY(mem.set_u8(r + unit::kDelayCounter, 0));
      OV_TRY(mem.set_u8(r + unit::kFrame, static_cast<u8>((frame + 1u) % n)));
    }
  }
  OV_TRY(reload(mem, u));
  // Machines and types 20 to 24 after their reload; type 16 is heard.
  if (type <= 24) {
    const bool machine = type >= 11 && type <= 15;
    if (machine || (type >= 20 && type <= 24)) {
      // A machine come to rest is heard.
      OV_TRY(after_reload(mem, r, type));
      if (machine && !quiet) {
        OV_ASSIGN(const u16 destination, mem.u16(r + unit::kDestination));
        OV_ASSIGN(const u16 cell, mem.u16(r + unit::kCell));
        // The machine's running sound is released.
        if (destination == cell) OV_TRY(player::sound(mem, 0x4545EE, 0, {r + unit::kSound, 0, 0, 0}, 0, 0));
      }
    } else if (type == 16) {
      // Heard over ground the local player has not discovered.
      OV_ASSIGN(const u32 handle, mem.u32(r + unit::kSound));
      if (handle == 0xFFFFFFFFu) {
        OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
        OV_ASSIGN(const u32 map, mem.u32(memory_map::kDiscoveryMaps + 4u * local));
        OV_ASSIGN(const u16 cell, mem.u16(r + unit::kCell));
        OV_ASSIGN(const u8 v, mem.u8(map + cell));
        if ((v & 0x1Fu) == 0) {
          OV_ASSIGN(const u32 loud, player_orders::unit_volume(mem, static_cast<u16>(u)));
          OV_TRY(mem.set_u8(r + unit::kSoundDone, 1));
          OV_TRY(player::sound(mem, 0x45467B, 1, {0x50, 0x100800, r + unit::kSound, 1}, 1, loud));
        }
        OV_TRY(mem.set_u8(r + unit::kSoundDone, 1));
      }
    }
  }
  return next_unit_tail(mem, u, r, owner, type);
}

Result<u32> next_unit_tail(MemoriaJogo& mem, u32 u, u32 r, u8 owner, u8 type) {
  OV_TRY(automatic_attack(mem, u, r, owner, type));
  // Timed spell damage.
  OV_ASSIGN(const u32 rec, unit_record(mem, u));
  OV_ASSIGN(const u8 timers, mem.u8(rec + unit::kTimers));
  if ((timers & 0x04u) != 0) {
    OV_ASSIGN(const u32 period_word, spell_period(mem));
    const u32 q = low16(period_word);
    if (q == 0) return unported("EnginNextEtape spell timer zero divisor", 0x454827);
    OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
    if (frame % q == 0) {
      OV_ASSIGN(const u16 hp, mem.u16(rec + unit::kHitPoints));
      const u16 left = static_cast<u16>(hp - 1u);
      OV_TRY(mem.set_u16(rec + unit::kHitPoints, left));
      if (left == 0) {
        OV_TRY(death(mem, u));
        return addr::kJoin;
      }
    }
  }
  // Fatigue lane of the type.
  OV_ASSIGN(const u8 now_type, mem.u8(rec + unit::kType));
  if (now_type >= addr::kUnitTypes) return unported("EnginNextEtape fatigue type > 25", 0x454869);
  OV_ASSIGN(const u32 lane, mem.u32(memory_map::kFatigueTable + 4u * now_type));
  if (lane != 0x454851u && lane != 0x454869u) return unported("EnginNextEtape fatigue table", lane);
  // Fatigue step.
  if (lane == 0x454851u) {
    OV_ASSIGN(const u8 t4, mem.u8(rec + unit::kTimers));
    if ((t4 & 0x04u) == 0) {
      OV_TRY(core_routines::fatigue(mem, u));  // "CalculFatigue"
      OV_ASSIGN(const u8 st, mem.u8(rec + unit::kState));
      if (st == 0 || st == 4) return addr::kJoin;
      OV_ASSIGN(const u16 word, mem.u16(rec + unit::kFatigueWord));
      if (word != 4) {
        OV_ASSIGN(const u8 collision, mem.u8(rec + unit::kCollision));
        OV_ASSIGN(const u8 a, mem.u8(rec + unit::kFatigueA));
        OV_ASSIGN(const u8 b, mem.u8(rec + unit::kFatigueB));
        if (collision != 0 && word == 0 && a == 0 && b == 0) {
          OV_ASSIGN(const u8 o, mem.u8(rec + unit::kOwner));
          OV_ASSIGN(const u32 player_type, frame::call(mem, "PlayerGetType", {o}));
          if (player_type == 2) {
            OV_TRY(ai_turn::unit_message(mem, u, 'K', 0));
          } else {
            OV_TRY(rest(mem, u));
          }
        }
      }
    }
  }
  // Balloons drift; a unit on the map takes its cells again.
  OV_ASSIGN(const u8 t5, mem.u8(rec + unit::kType));
  if (t5 == 17) OV_TRY(balloon_step(mem, u));
  OV_ASSIGN(const u8 collision, mem.u8(rec + unit::kCollision));
  OV_ASSIGN(const u8 state_r, mem.u8(r + unit::kState));
  if (collision != 0 && state_r != 4) {
    OV_ASSIGN(const u16 cell, mem.u16(rec + unit::kCell));
    OV_TRY(core_routines::set_unit_collision(mem, u, cell));  // "SetEnginCollision"
  }
  // Timers.
  OV_ASSIGN(const u8 t6, mem.u8(rec + unit::kTimers));
  if ((t6 & 0x02u) != 0) {
    OV_ASSIGN(const u32 left, mem.u32(rec + unit::kFrozen));
    OV_TRY(mem.set_u32(rec + unit::kFrozen, left - 1u));
    if (low16(left - 1u) == 0) OV_TRY(mem.set_u8(rec + unit::kTimers, static_cast<u8>(t6 & ~0x02u)));
    return addr::kJoin;
  }
  if ((t6 & 0x08u) != 0) {
    OV_ASSIGN(const u32 left, mem.u32(rec + unit::kSecond));
    OV_TRY(mem.set_u32(rec + unit::kSecond, left - 1u));
    if (low16(left - 1u) == 0) OV_TRY(mem.set_u8(rec + unit::kTimers, static_cast<u8>(t6 & ~0x08u)));
  }
  // Types from 11 up before their state.
  OV_ASSIGN(const u8 t7, mem.u8(rec + unit::kType));
  if (t7 >= 11) OV_TRY(before_state(mem, u));
  // Then the state's handler.
  return switch_state(mem, u, rec);
}

Result<u32> switch_state(MemoriaJogo& mem, u32 u, u32 r) {
  // States past the table do nothing.
  OV_ASSIGN(const u8 s, mem.u8(r + unit::kState));
  if (s >= addr::kUnitStates) return addr::kJoin;
  // The state's handler, from the legacy table.
  OV_ASSIGN(const u32 target, mem.u32(memory_map::kUnitStateTable + 4u * s));
  const bool runtime = mem.runtime().has_value();
  // Targets answered without the player runtime.
  switch (target) {
    case 0x454CCD:
      return addr::kJoin;
    case 0x4563DA:
      OV_TRY(arrival(mem, u));
      return addr::kJoin;
    case 0x456966:
      OV_TRY(economy::call(mem, "EnginNextEtape:state7", std::array<u32, 1>{u}));
      return addr::kJoin;
    default:
      break;
  }
  // The handlers that need the player runtime.
  struct Handler {
    u32 target;
    std::string_view name;
  };
  static constexpr std::array<Handler, 3> kHandlers = {{
      {0x455FE2, "player_spy::state23"},
      {0x456600, "frame_units::work_state"},
      {0x456AE5, "chain_death::state4"},
  }};
  if (!runtime) return unported("EnginNextEtape state switch", target);
  if (target == 0x456600) {
    OV_TRY(work_state(mem, u));
    return addr::kJoin;
  }
  // A hungry unit on its way to eat, or eating.
  if (target == 0x4554DB) {
    OV_TRY(eating::hunger(mem, static_cast<u16>(u)));
    return addr::kJoin;
  }
  // A spy on its way to steal.
  if (target == 0x455FE2) {
    OV_TRY(spy::state23(mem, static_cast<u16>(u)));
    return addr::kJoin;
  }
  // A trapper on its way to its trap cell, or laying the trap.
  if (target == 0x456520) {
    OV_TRY(player_orders::calcul_piege(mem, static_cast<u16>(u)));
    return addr::kJoin;
  }
  // A builder on its way to its site, or at work there.
  if (target == 0x4564EF) return footprints::builder(mem, static_cast<u16>(u));
  // Picking sacks up or putting a load down.
  if (target == 0x455E32) {
    OV_TRY(harvest::pickup(mem, static_cast<u16>(u)));
    return addr::kJoin;
  }
  // Repairing a structure or tending a unit.
  if (target == repair::site::kState15) {
    OV_TRY(repair::state15(mem, u));
    return addr::kJoin;
  }
  // Going into a structure, through its door or not.
  if (target == entering::site::kState21) {
    OV_TRY(entering::state21(mem, u, r));
    return addr::kJoin;
  }
  if (target == entering::site::kState13) {
    OV_TRY(entering::state13(mem, u, r));
    return addr::kJoin;
  }
  if (target == 0x456886) {
    if (s == 24) {
      OV_TRY(spell_orders::spell_attack_state(mem, static_cast<u16>(u), r));
      return addr::kJoin;
    }
    OV_TRY(unit_attack::attack_state(mem, static_cast<u16>(u), r));
    return addr::kJoin;
  }
  if (target == 0x456AE5) {
    OV_TRY(death::dying_step(mem, static_cast<u16>(u)));
    return addr::kJoin;
  }
  // Delivering, or unloading at a cave or depot.
  if (target == delivery::site::kState18) {
    OV_TRY(delivery::state18(mem, static_cast<u16>(u)));
    return addr::kJoin;
  }
  if (target == delivery::site::kState20) {
    OV_TRY(delivery::state20(mem, static_cast<u16>(u)));
    return addr::kJoin;
  }
  // Turning toward the wanted direction, then idling.
  if (target == 0x455A61) {
    OV_TRY(idle::state3(mem, u));
    return addr::kJoin;
  }
  if (target == 0x4568AD) {
    OV_TRY(idle::idle(mem, u));
    return addr::kJoin;
  }
  for (const Handler& h : kHandlers) {
    if (h.target == target) return unit_chain(h.name, target);
  }
  return unported(kUnknownState[s], target);
}

// --- Structure step -----------------------------------------------------------------------------

Result<u32> next_structure(MemoriaJogo& mem, u32 i) {
  // Types outside the table have no step.
  OV_ASSIGN(const u32 record, memory_map::structure_record(i));
  OV_ASSIGN(const u8 type, mem.u8(record + structure::kType));
  if (type < 1 || type > addr::kStructureTypes) return 0u;
  // The step by type, from the legacy table.
  OV_ASSIGN(const u32 target, mem.u32(memory_map::kStructureStepTable + 4u * (type - 1u)));
  std::string_view handler;
  switch (target) {
    case 0x4281C0:
      return 0u;  // the legacy step does nothing
    case 0x426918:
      OV_TRY(economy::call(mem, "BatimentNextEtape:production", std::array<u32, 1>{i}));
      return 0u;
    case 0x42698D:
      OV_TRY(type == 5 ? production::next(mem, static_cast<u16>(i))
                       : support_structures::next(mem, static_cast<u16>(i)));
      return 0u;
    case 0x426A08:
    case 0x427D5D:
      OV_TRY(production::next(mem, static_cast<u16>(i)));
      return 0u;
    case cave::kStep:
      OV_TRY(cave::step(mem, static_cast<u16>(i)));
      return 0u;
    case 0x426C10:
      OV_TRY(population::step(mem, static_cast<u16>(i)));
      return 0u;
    case 0x426D61:
      OV_TRY(research_building::next(mem, static_cast<u16>(i)));
      return 0u;
    case 0x426E43:
    case 0x427549:
      OV_TRY(turret::next(mem, static_cast<u16>(i), battle::enemy_unit, unit_attack::angle));
      return 0u;
    case 0x427BB7:
      OV_TRY(gates::next(mem, i));
      return 0u;
    case 0x427DA4:
      OV_TRY(nova_launcher::next(mem, static_cast<u16>(i)));
      return 0u;
    case 0x427ED9:
      OV_TRY(support_structures::next(mem, static_cast<u16>(i)));
      return 0u;
    case 0x427EEC:
      OV_TRY(support_structures::airship_port_step(mem, static_cast<u16>(i)));
      return 0u;
    case 0x42803C:
      OV_TRY(hospital::next(mem, static_cast<u16>(i)));
      return 0u;
    case 0x428095:
      OV_TRY(learning::next(mem, static_cast<u16>(i)));
      return 0u;
    default:
      return unported(type == 3 ? "BatimentNextEtape type 3" : "BatimentNextEtape type switch", target);
  }
  return unported(handler, target);
}

}  // namespace ov_core::unit_step
