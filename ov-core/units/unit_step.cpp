#include "units/unit_step.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "combat/death.hpp"
#include "combat/unit_attack.hpp"
#include "economy/economy_routines.hpp"
#include "frame/routine_registry.hpp"
#include "services/ai_messages.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/unit_voices.hpp"
#include "spells/spell_orders.hpp"
#include "spells/spell_queries.hpp"
#include "state/codes.hpp"
#include "state/counts_in_place.hpp"
#include "state/memory_map.hpp"
#include "state/record_field.hpp"
#include "state/record_reader.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/structure_loop.hpp"
#include "structures/structure_step.hpp"
#include "units/builder.hpp"
#include "units/delivery.hpp"
#include "units/eating.hpp"
#include "units/entering.hpp"
#include "units/harvest.hpp"
#include "units/hunger.hpp"
#include "units/idle.hpp"
#include "units/machine_step.hpp"
#include "units/repair.hpp"
#include "units/spy.hpp"
#include "units/traps.hpp"
#include "util/arith.hpp"
#include "util/bytes.hpp"

namespace ov_core::unit_step {

namespace {

using Args = std::span<const u32>;

using arith::low16;

}  // namespace

// --- The provider -----------------------------------------------------------------------

namespace {

Result<u32> r_calcul_engin_next_etape(MemoriaJogo& mem, Args) { return unit_loop(mem); }
Result<u32> r_calcul_batiment_next_etape(MemoriaJogo& mem, Args) { return structure_step::loop(mem); }
Result<u32> r_engin_next_etape(MemoriaJogo& mem, Args a) { return next_unit(mem, low16(a[0])); }
Result<u32> r_batiment_next_etape(MemoriaJogo& mem, Args a) {
  OV_TRY(structure_step::next(mem, low16(a[0])));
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

namespace {

// Adds one to the u16 counter at `at`.
Status count(MemoriaJogo& mem, u32 at) {
  OV_ASSIGN(const u16 v, mem.u16(at));
  return mem.set_u16(at, static_cast<u16>(v + 1u));
}

}  // namespace

Status clear_counters(MemoriaJogo& mem) {
  // The per-type row of owner 4 is left alone.
  OV_TRY(mem.set_u16(memory_map::kOtherLiving, 0));
  OV_TRY(mem.set_u16(memory_map::kLocalLivingUnits, 0));
  for (u32 o = 0; o < 4; ++o) {
    for (u32 t = 0; t < kUnitTypeCount; ++t) {
      OV_TRY(mem.set_u16(memory_map::kUnitsPerPlayerType + addr::kLivingByTypeStride * o + 2 * t, 0));
    }
    OV_TRY(mem.set_u16(memory_map::kUnitsPerOwner + 2 * o, 0));
  }
  return mem.set_u16(memory_map::kUnitsPerOwner + 2 * 4, 0);
}

Result<u32> unit_loop_plain(MemoriaJogo& mem) {
  OV_TRY(clear_counters(mem));

  // Every unit slot in order.
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const u32 r, unit_record(mem, i));
    OV_ASSIGN(const u8 state, mem.get(r, unit::kState));
    if (state == to_u8(UnitState::Free)) continue;
    // A dying unit is stepped, not counted.
    if (state == to_u8(UnitState::Dying)) {
      OV_TRY(next_unit_plain(mem, i));
      continue;
    }
    OV_ASSIGN(const u8 owner, mem.get(r, unit::kOwner));
    OV_ASSIGN(const u8 type, mem.get(r, unit::kType));
    // Counted per type for its owner: only players 0 to 3 have a row.
    if (owner != owner::kNobody && owner != owner::kMonsters) {
      if (owner > 3 || type >= kUnitTypeCount) {
        return unported("CalculEnginNextEtape counter outside its table", addr::kProvider);
      }
      OV_TRY(count(mem, memory_map::kUnitsPerPlayerType + addr::kLivingByTypeStride * owner + 2u * type));
    }
    OV_TRY(test_message(mem, i));
    // Counted as living, the local player's or another's, but for balloons.
    if (type != to_u8(UnitType::Balloon)) {
      OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
      OV_TRY(count(mem, owner == local ? memory_map::kLocalLivingUnits : memory_map::kOtherLiving));
    }
    // Counted for its owner (players 0 to 3 and the monsters), but for field
    // workers.
    if (owner != owner::kNobody && type != to_u8(UnitType::FieldWorker)) {
      if (owner > owner::kMonsters) return unported("CalculEnginNextEtape counter outside its table", addr::kProvider);
      OV_TRY(count(mem, memory_map::kUnitsPerOwner + 2u * owner));
    }
    OV_TRY(next_unit_plain(mem, i));
  }
  return 0u;
}

// --- Unit step ----------------------------------------------------------------------------------

Result<u32> next_unit_plain(MemoriaJogo& mem, u32 u) {
  // Slots past the unit table would be written into whatever follows it.
  if (u >= memory_map::kUnitSlots) return unported("EnginNextEtape unit outside unit table", addr::kProvider);
  OV_ASSIGN(const u32 r, unit_record(mem, u));
  OV_ASSIGN(const u8 s0, mem.get(r, unit::kState));
  // A living unit's sound: whether it finished, and its flag cleared.
  u8 owner = 0;
  u8 type = 0;
  bool quiet = true;
  if (s0 != to_u8(UnitState::Free)) {
    OV_ASSIGN(owner, mem.get(r, unit::kOwner));
    OV_ASSIGN(type, mem.get(r, unit::kType));
    OV_ASSIGN(const u32 handle, mem.get(r, unit::kSound));
    if (handle != 0xFFFFFFFFu) return unported("EnginNextEtape sound handle", 0x454479);
    OV_ASSIGN(const u8 done, mem.get(r, unit::kSoundMark));
    OV_TRY(mem.put(r, unit::kSoundMark, 0));
    quiet = done == 0;
  }
  // A unit gone or dying goes straight to its state.
  OV_ASSIGN(const u32 r3, unit_record(mem, u));
  OV_ASSIGN(const u8 s, mem.get(r3, unit::kState));
  if (s == to_u8(UnitState::Free) || s == to_u8(UnitState::Dying)) return switch_state(mem, u, r3);
  // An airship animates on its own delay.
  OV_ASSIGN(const u8 current_type, mem.get(r, unit::kType));
  if (current_type == to_u8(UnitType::Airship)) {
    OV_ASSIGN(const u8 counter, mem.get(r, unit::kFrameTick));
    const u8 next = static_cast<u8>(counter + 1u);
    OV_TRY(mem.put(r, unit::kFrameTick, next));
    OV_ASSIGN(const u8 delay, mem.get(r, unit::kFrameDelay));
    if (delay == next) {
      OV_ASSIGN(const u8 n, mem.get(r, unit::kFrameCount));
      if (n == 0) return unported("EnginNextEtape type-16 zero animation count", 0x454521);
      OV_ASSIGN(const u8 frame, mem.get(r, unit::kFrame));
      OV_TRY(mem.put(r, unit::kFrameTick, 0));
      OV_TRY(mem.put(r, unit::kFrame, static_cast<u8>((frame + 1u) % n)));
    }
  }
  OV_TRY(reload(mem, u));
  // Machines but the airship and the balloon, and the monsters' types,
  // after their reload; the airship is heard.
  if (type <= to_u8(UnitType::Monster24)) {
    const bool machine = type >= to_u8(UnitType::Vehicle11) && type <= to_u8(UnitType::Vehicle15);
    if (machine || type >= to_u8(UnitType::Monster20)) {
      // A machine come to rest is heard.
      OV_TRY(machine_step::after_reload(mem, r, type));
      if (machine && !quiet) {
        OV_ASSIGN(const u16 destination, mem.get(r, unit::kDestination));
        OV_ASSIGN(const u16 cell, mem.get(r, unit::kCell));
        // The machine's running sound is released.
        if (destination == cell) OV_TRY(player::sound(mem, 0x4545EE, 0, {r + unit::kSound.offset, 0, 0, 0}, 0, 0));
      }
    } else if (type == to_u8(UnitType::Airship)) {
      // Heard over ground the local player has not discovered.
      OV_ASSIGN(const u32 handle, mem.get(r, unit::kSound));
      if (handle == 0xFFFFFFFFu) {
        OV_ASSIGN(const u8 local, mem.u8(memory_map::kLocalPlayer));
        OV_ASSIGN(const u32 map, mem.u32(memory_map::kDiscoveryMaps + 4u * local));
        OV_ASSIGN(const u16 cell, mem.get(r, unit::kCell));
        OV_ASSIGN(const u8 v, mem.u8(map + cell));
        if ((v & 0x1Fu) == 0) {
          OV_ASSIGN(const u32 loud, unit_voices::unit_volume(mem, static_cast<u16>(u)));
          OV_TRY(mem.put(r, unit::kSoundMark, 1));
          OV_TRY(player::sound(mem, 0x45467B, 1, {0x50, 0x100800, r + unit::kSound.offset, 1}, 1, loud));
        }
        OV_TRY(mem.put(r, unit::kSoundMark, 1));
      }
    }
  }
  return next_unit_tail_plain(mem, u, r, owner, type);
}

Result<u32> next_unit_tail_plain(MemoriaJogo& mem, u32 u, u32 r, u8 owner, u8 type) {
  OV_TRY(automatic_attack(mem, u, r, owner, type));
  // Timed spell damage.
  OV_ASSIGN(const u32 rec, unit_record(mem, u));
  OV_ASSIGN(const u8 timers, mem.get(rec, unit::kEffects));
  if ((timers & 0x04u) != 0) {
    // The period is the effect duration of spell 2.
    OV_ASSIGN(const u32 period_word, spell_queries::ask(mem, spell_queries::key::kEffectDuration, 2));
    const u32 q = low16(period_word);
    if (q == 0) return unported("EnginNextEtape spell timer zero divisor", 0x454827);
    OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
    if (frame % q == 0) {
      OV_ASSIGN(const u16 hp, mem.get(rec, unit::kHitPoints));
      const u16 left = static_cast<u16>(hp - 1u);
      OV_TRY(mem.put(rec, unit::kHitPoints, left));
      if (left == 0) {
        OV_TRY(death::start_dying(mem, static_cast<u16>(u)));
        return addr::kJoin;
      }
    }
  }
  // Fatigue lane of the type.
  OV_ASSIGN(const u8 now_type, mem.get(rec, unit::kType));
  if (now_type >= kUnitTypeCount) return unported("EnginNextEtape fatigue type > 25", machine_step::kNeverTires);
  OV_ASSIGN(const u32 lane, mem.u32(memory_map::kFatigueTable + 4u * now_type));
  if (lane != machine_step::kTires && lane != machine_step::kNeverTires)
    return unported("EnginNextEtape fatigue table", lane);
  // Fatigue step.
  if (lane == machine_step::kTires) {
    OV_ASSIGN(const u8 t4, mem.get(rec, unit::kEffects));
    if ((t4 & 0x04u) == 0) {
      OV_TRY(hunger::tick(mem, u));
      // A unit on the map, not moving between cells, with nothing left to
      // eat goes to find food.
      OV_ASSIGN(const u8 st, mem.get(rec, unit::kState));
      if (st == to_u8(UnitState::Free) || st == to_u8(UnitState::Dying)) return addr::kJoin;
      OV_ASSIGN(const u16 word, mem.get(rec, unit::kFood));
      if (word != 4) {
        OV_ASSIGN(const u8 collision, mem.get(rec, unit::kPlaced));
        OV_ASSIGN(const u8 a, mem.get(rec, unit::kOffsetX));
        OV_ASSIGN(const u8 b, mem.get(rec, unit::kOffsetY));
        if (collision != 0 && word == 0 && a == 0 && b == 0) {
          OV_ASSIGN(const u8 o, mem.get(rec, unit::kOwner));
          OV_ASSIGN(const u32 player_type, economy::player_type(mem, o));
          if (player_type == 2) {
            OV_TRY(ai_messages::unit_message(mem, u, 'K', 0));
          } else {
            OV_TRY(hunger::set(mem, u));
          }
        }
      }
    }
  }
  // Balloons drift; a unit on the map takes its cells again.
  OV_ASSIGN(const u8 t5, mem.get(rec, unit::kType));
  if (t5 == to_u8(UnitType::Balloon)) OV_TRY(balloon_step(mem, u));
  OV_ASSIGN(const u8 collision, mem.get(rec, unit::kPlaced));
  OV_ASSIGN(const u8 state_r, mem.get(r, unit::kState));
  if (collision != 0 && state_r != to_u8(UnitState::Dying)) {
    OV_ASSIGN(const u16 cell, mem.get(rec, unit::kCell));
    OV_TRY(core_routines::set_unit_collision(mem, u, cell));
  }
  // Timers.
  OV_ASSIGN(const u8 t6, mem.get(rec, unit::kEffects));
  if ((t6 & 0x02u) != 0) {
    OV_ASSIGN(const u32 left, mem.get(rec, unit::kEffectTimers, 1));
    OV_TRY(mem.put(rec, unit::kEffectTimers, 1, left - 1u));
    if (low16(left - 1u) == 0) OV_TRY(mem.put(rec, unit::kEffects, static_cast<u8>(t6 & ~0x02u)));
    return addr::kJoin;
  }
  if ((t6 & 0x08u) != 0) {
    OV_ASSIGN(const u32 left, mem.get(rec, unit::kEffectTimers, 3));
    OV_TRY(mem.put(rec, unit::kEffectTimers, 3, left - 1u));
    if (low16(left - 1u) == 0) OV_TRY(mem.put(rec, unit::kEffects, static_cast<u8>(t6 & ~0x08u)));
  }
  // The machines and the types after them before their state.
  OV_ASSIGN(const u8 t7, mem.get(rec, unit::kType));
  if (t7 >= to_u8(UnitType::Vehicle11)) OV_TRY(machine_step::before_state(mem, u));
  // Then the state's handler.
  return switch_state(mem, u, rec);
}

namespace {

// The steps of the unit states. Each runs the state's behaviour for unit `u`
// (record `r`) and answers where the legacy switch ends: the join address, or
// the builder's own answer.
Result<u32> join(MemoriaJogo&, u32, u32) { return addr::kJoin; }
Result<u32> build(MemoriaJogo& mem, u32 u, u32) { return builder::step(mem, static_cast<u16>(u)); }
Result<u32> mend(MemoriaJogo& mem, u32 u, u32) {
  OV_TRY(repair::mend(mem, u));
  return addr::kJoin;
}

// How a behaviour takes the unit: its index (as the type the behaviour
// declares) and, for some, the unit's record.
template <class Behaviour>
struct TakesUnit;
template <class R, class Index>
struct TakesUnit<R (*)(MemoriaJogo&, Index)> {
  using Unit = Index;
  static constexpr bool kRecord = false;
};
template <class R, class Index>
struct TakesUnit<R (*)(MemoriaJogo&, Index, u32)> {
  using Unit = Index;
  static constexpr bool kRecord = true;
};

// A state whose behaviour runs and then ends at the join.
template <auto Behaviour>
Result<u32> then_join(MemoriaJogo& mem, u32 u, u32 r) {
  using Takes = TakesUnit<decltype(Behaviour)>;
  const auto unit = static_cast<typename Takes::Unit>(u);
  if constexpr (Takes::kRecord) {
    OV_TRY(Behaviour(mem, unit, r));
  } else {
    OV_TRY(Behaviour(mem, unit));
  }
  return addr::kJoin;
}

constexpr u32 kAttackStep = 0x456886;  // the attack of states 1 and 24

// The unit states, as the game's own state table gives them their handlers.
// Only the join, the arrival and the resting pose run without the player
// runtime.
constexpr std::array<StateRow, addr::kUnitStates> kStates = {{
    {UnitState::Free, addr::kJoin, false, join, "EnginNextEtape state 0"},
    {UnitState::Attacking, kAttackStep, true, then_join<&unit_attack::attack_state>, "EnginNextEtape state 1"},
    {UnitState::Moving, 0x4563DA, false, then_join<&arrival>, "EnginNextEtape state 2"},
    {UnitState::Turning, 0x455A61, true, then_join<&idle::turn_then_rest>, "EnginNextEtape state 3"},
    {UnitState::Dying, 0x456AE5, true, then_join<&death::dying_step>, "EnginNextEtape state 4"},
    {UnitState::Working, kWorkAddress, true, then_join<&work>, "EnginNextEtape state 5"},
    {UnitState::GoingIdle, 0x4568AD, true, then_join<&idle::rest>, "EnginNextEtape state 6"},
    {UnitState::Idle, idle::kPoseAddress, false, then_join<&idle::pose>, "EnginNextEtape state 7"},
    {UnitState::State8, idle::kPoseAddress, false, then_join<&idle::pose>, "EnginNextEtape state 8"},
    {UnitState::State9, idle::kPoseAddress, false, then_join<&idle::pose>, "EnginNextEtape state 9"},
    {UnitState::State10, idle::kPoseAddress, false, then_join<&idle::pose>, "EnginNextEtape state 10"},
    {UnitState::Building, 0x4564EF, true, build, "EnginNextEtape state 11"},
    {UnitState::State12, idle::kPoseAddress, false, then_join<&idle::pose>, "EnginNextEtape state 12"},
    {UnitState::GoingInside, entering::site::kWalkIn, true, then_join<&entering::walk_in>, "EnginNextEtape state 13"},
    {UnitState::OffMap, idle::kPoseAddress, false, then_join<&idle::pose>, "EnginNextEtape state 14"},
    {UnitState::Repairing, repair::site::kMend, true, mend, "EnginNextEtape state 15"},
    {UnitState::PickingUp, 0x455E32, true, then_join<&harvest::pickup>, "EnginNextEtape state 16"},
    {UnitState::Dropping, 0x455E32, true, then_join<&harvest::pickup>, "EnginNextEtape state 17"},
    {UnitState::Delivering, delivery::site::kDeliver, true, then_join<&delivery::deliver>, "EnginNextEtape state 18"},
    {UnitState::Hungry, eating::kHungerStep, true, then_join<&eating::hunger>, "EnginNextEtape state 19"},
    {UnitState::Unloading, delivery::site::kUnloadAtCave, true, then_join<&delivery::unload_at_cave>,
     "EnginNextEtape state 20"},
    {UnitState::EnteringByDoor, entering::site::kWalkInByDoor, true, then_join<&entering::walk_in_by_door>,
     "EnginNextEtape state 21"},
    {UnitState::LayingTraps, 0x456520, true, then_join<&traps::calcul_piege>, "EnginNextEtape state 22"},
    {UnitState::Spying, spy::kWalkAndSteal, true, then_join<&spy::walk_and_steal>, "EnginNextEtape state 23"},
    {UnitState::Casting, kAttackStep, true, then_join<&spell_orders::spell_attack_state>, "EnginNextEtape state 24"},
}};

// Row s is the row of state s: the step reads the table by the state byte.
static_assert([] {
  for (std::size_t s = 0; s < kStates.size(); ++s) {
    if (to_u8(kStates[s].state) != s) return false;
  }
  return true;
}());

}  // namespace

std::span<const StateRow> unit_states() { return kStates; }

Result<u32> switch_state(MemoriaJogo& mem, u32 u, u32 r) {
  OV_ASSIGN(const u8 s, mem.get(r, unit::kState));
  return switch_state(mem, u, r, s);
}

Result<u32> switch_state(MemoriaJogo& mem, u32 u, u32 r, u8 s) {
  // States past the table do nothing.
  if (s >= addr::kUnitStates) return addr::kJoin;
  // The image decides which handler the state has: the state's own row when
  // it names that handler, else the first row that does.
  OV_ASSIGN(const u32 target, mem.u32(memory_map::kUnitStateTable + 4u * s));
  const StateRow* row = kStates[s].handler == target ? &kStates[s] : nullptr;
  for (std::size_t i = 0; row == nullptr && i < kStates.size(); ++i) {
    if (kStates[i].handler == target) row = &kStates[i];
  }
  if (row != nullptr && !row->needs_runtime) return row->step(mem, u, r);
  if (!mem.runtime().has_value()) return unported("EnginNextEtape state switch", target);
  if (row == nullptr) return unported(kStates[s].unknown, target);
  return row->step(mem, u, r);
}

}  // namespace ov_core::unit_step
