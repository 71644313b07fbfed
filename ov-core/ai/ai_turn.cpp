#include "ai/ai_turn.hpp"

#include <array>

#include "ai/ai_setup.hpp"
#include "ai/city_messages.hpp"
#include "ai/group_behaviour.hpp"
#include "ai/group_orders.hpp"
#include "ai/kernels.hpp"
#include "ai/raids.hpp"
#include "ai/recruit_messages.hpp"
#include "ai/task_solver.hpp"
#include "combat/battle.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "services/message_boxes.hpp"
#include "state/ai_player_records.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/unit_record.hpp"
#include "units/hunger.hpp"
#include "units/structure_messages.hpp"

namespace ov_core::ai_turn {

namespace {

using memory::MemoriaJogo;
using Args = std::span<const u32>;

// --- What the AI does with the messages of its units -----------------------------------------
namespace answers {

Status recruit_available(MemoriaJogo& mem, u32 unit, bool message_f) {
  return recruit_messages::available(mem, unit, message_f);
}
Status dead_message(MemoriaJogo& mem, u32 unit, u32 group) {
  return battle::dead_message(mem, static_cast<u16>(unit), group);
}
Status ended_notification(MemoriaJogo& mem, u32 unit) {
  return battle::ended_notification(mem, static_cast<u16>(unit));
}
// A hungry unit of a group with no behaviour goes to eat as a human player's does.
Status fatigue(MemoriaJogo& mem, u32 unit) { return hunger::set(mem, unit); }
Status detection(MemoriaJogo& mem, u32 unit, u32 other) {
  return battle::detection(mem, static_cast<u16>(unit), static_cast<u16>(other));
}
Status battle_chain_ended(MemoriaJogo& mem, u32 unit) { return battle::ended(mem, static_cast<u16>(unit)); }

}  // namespace answers

// --- Unit records ---------------------------------------------------------------------------------

Result<u32> unit_record(const MemoriaJogo& mem, u32 unit) {
  if (unit >= memory_map::kUnitSlots)
    return unported("iagUnitSendMessage unit outside the unit table", kUnitMessageAddress);
  return memory_map::unit_record(mem, unit);
}

// Offset of a letter's handler in a behaviour record.
u32 handler_offset(u8 letter) {
  switch (letter) {
    case 'H':
      return 0;
    case 'J':
      return 4;
    case 'I':
      return 8;
    case 'L':
      return 12;
    default:  // 'K'
      return 16;
  }
}

// Legacy handler addresses of the behaviour records.
namespace handler {
constexpr u32 kDetectionI = 0x489B5A;
constexpr u32 kDetectionH = 0x489BC8;
constexpr u32 kChainEnded = 0x489CA2;
constexpr u32 kFatigueNothing = 0x4897C8;
constexpr u32 kBattle32 = 0x489A0F;
constexpr u32 kBattle30 = 0x489957;
constexpr u32 kBattle31 = 0x48986F;
constexpr u32 kFilteredDetection = 0x489ACE;
constexpr u32 kBattleEnded = 0x489D6C;
constexpr u32 kHunger = 0x4897C9;
constexpr u32 kDetectionL = 0x489C36;
}  // namespace handler

// The action of handler `h` of the unit's group behaviour for letter `t`.
Status run_handler(MemoriaJogo& mem, u8 t, u32 h, u32 o, u32 q) {
  using namespace handler;
  const bool hi = t == 'H' || t == 'I';
  if (h == 0) return t == 'J' ? answers::ended_notification(mem, o) : Status{};
  if ((t == 'I' && h == kDetectionI) || (t == 'H' && h == kDetectionH)) return answers::detection(mem, o, q);
  if (t == 'J' && h == kChainEnded) {
    OV_TRY(answers::battle_chain_ended(mem, o));
    return answers::ended_notification(mem, o);
  }
  if (t == 'K' && h == kFatigueNothing) return {};
  if (hi && h == kBattle32) return group_behaviour::battle(mem, o, q, 32);
  if (hi && h == kBattle30) return group_behaviour::battle(mem, o, q, 30);
  if (hi && h == kBattle31) return group_behaviour::battle(mem, o, q, 31);
  if (t == 'I' && h == kFilteredDetection) return group_behaviour::filtered_detection(mem, o, q);
  if (t == 'J' && h == kBattleEnded) {
    OV_TRY(group_behaviour::ended(mem, o));
    return answers::ended_notification(mem, o);
  }
  if (t == 'K' && h == kHunger) return group_behaviour::hunger(mem, o);
  if (t == 'L' && h == kDetectionL) return group_behaviour::structure_detection(mem, o, q);
  return unported("iagUnitSendMessage behaviour handler", h);
}

// Letters 'H' to 'L' for a unit of group g.
Status behaviour_message(MemoriaJogo& mem, u8 t, u32 o, u32 g, u32 q) {
  OV_ASSIGN(const u8 b, mem.get(group_record(g), group::kBehaviour));
  if (b == kNoBehaviour) {
    if (t == 'J') return answers::ended_notification(mem, o);
    if (t == 'K') return answers::fatigue(mem, o);
    return {};
  }
  OV_ASSIGN(const u32 record, mem.u32(memory_map::kBehaviours + 4u * b));
  OV_ASSIGN(const u32 h, mem.u32(record + handler_offset(t)));
  return run_handler(mem, t, h, o, q);
}

// --- Names ------------------------------------------------------------------------------------

Result<u32> r_solver(MemoriaJogo& mem, Args a) { return task_solver::solve(mem, a[0]); }
Result<u32> r_advance(MemoriaJogo& mem, Args) { return raids::advance(mem); }
Result<u32> r_city_kernel(MemoriaJogo& mem, Args a) { return kernels::city(mem, a[0]); }
Result<u32> r_resource_kernel(MemoriaJogo& mem, Args a) { return kernels::resource(mem, a[0]); }
Result<u32> r_war_kernel(MemoriaJogo& mem, Args a) { return kernels::war(mem, a[0]); }
Result<u32> r_unit_kernel(MemoriaJogo&, Args) { return 0u; }
Result<u32> r_delete_all_groups(MemoriaJogo& mem, Args a) {
  OV_TRY(ai_setup::delete_all_groups(mem, a[0]));
  return 0u;
}
Result<u32> r_turn(MemoriaJogo& mem, Args a) { return turn(mem, a[0], a[1]); }
Result<u32> r_unit_message(MemoriaJogo& mem, Args a) { return unit_message(mem, a[0], a[1], a[2]); }
Result<u32> r_city_message(MemoriaJogo& mem, Args a) { return city_message(mem, a); }
Result<u32> r_message_box(MemoriaJogo& mem, Args) { return message_boxes::countdown(mem); }
Result<u32> r_retire_order(MemoriaJogo& mem, Args a) { return retire_order(mem, a[0]); }

// The names answered here. The group and raid names go on to the raid
// routines and the task names to the solver (the routine registry lists them).
constexpr frame::NamedRoutine kRoutines[] = {
    {"iaSolver", 1, r_solver},
    {"iagWarNoyau", 1, r_war_kernel},
    {"iagRessNoyau", 1, r_resource_kernel},
    {"iagUnitNoyau", 0, r_unit_kernel},
    {"AvanceMonstre", 0, r_advance},
    {"iagVilleNoyau", 1, r_city_kernel},
    {"MessageBoxCalcul", 0, r_message_box},
    {"ProcessInputGame", 1, r_retire_order},
    {"CalculNextReflect", 2, r_turn},
    {"iagUnitSendMessage", 3, r_unit_message},
    {"iagVilleSendMessage", 0, r_city_message},
    {"iagUnitDeleteAllGroups", 1, r_delete_all_groups},
};

}  // namespace

frame::ProviderTable routines() { return {kRoutines, "unknown AI frame provider", memory_map::kProviderAddress}; }

Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args) {
  return frame::call_at(frame::Provider::Ai, mem, name, args);
}

Result<u32> turn(memory::MemoriaJogo& mem, u32 player, u32 /*mission*/) {
  // Players 0 to 3 and the monsters only.
  if (player > kMonsters) return unported("iaCalculPlayer invalid player", memory_map::kAdvanceAddress);
  // The player's solver context.
  const u32 u = player & 7;
  const u32 context = solver_context(u);
  // The monsters: their raids, then their task list.
  if (player == kMonsters) {
    OV_TRY(raids::advance(mem));
    OV_TRY(task_solver::solve(mem, context));
    return 1u;
  }
  // An eliminated player does nothing.
  const u32 status = status_record(u);
  OV_ASSIGN(const u8 eliminated, mem.get(status, ai_status::kEliminated));
  if (eliminated != 0) return 1u;
  // A structure or else a unit keeps the player in the game.
  OV_ASSIGN(const u32 structures, mem.u32(memory_map::kStructuresByOwner + 4 * u));
  bool owns = structures != 0;
  if (!owns) {
    OV_ASSIGN(const u16 units, mem.u16(memory_map::kUnitsPerOwner + 2 * u));
    owns = units != 0;
  }
  if (owns) {
    OV_TRY(mem.put(status, ai_status::kIdle, 0));
  } else {
    // The tenth idle turn in a row eliminates the player; the counter wraps as a byte.
    OV_ASSIGN(const u8 idle, mem.get(status, ai_status::kIdle));
    OV_TRY(mem.put(status, ai_status::kIdle, static_cast<u8>(idle + 1)));
    if (idle == kIdleTurnsBeforeElimination - 1) {
      OV_TRY(ai_setup::delete_all_groups(mem, u));
      OV_TRY(mem.put(status, ai_status::kEliminated, 1));
      return 1u;
    }
  }
  // The kernels; one that answers non-zero ends the turn. The units' kernel
  // ("iagUnitNoyau") comes first and does nothing.
  for (const auto kernel : {kernels::city, kernels::resource, kernels::war}) {
    OV_ASSIGN(const u32 result, kernel(mem, u));
    if (result != 0) return 1u;
  }
  // The player's task list.
  OV_TRY(task_solver::solve(mem, context));
  return 1u;
}

Result<u32> retire_order(memory::MemoriaJogo& mem, u32 player) {
  OV_ASSIGN(const u32 slot, mem.u32(memory_map::kOrderSlots + 4 * (player & 0xFF)));
  OV_ASSIGN(const u16 tag, mem.get(slot, order_slot::kTag));
  if (tag < kOrderHandlerCount) {
    OV_ASSIGN(const u32 handler, mem.u32(memory_map::kOrderHandlers + 4u * tag));
    if (handler != memory_map::kOrderNoHandler) return unported("ProcessInputGame command", handler);
  }
  OV_TRY(mem.put(slot, order_slot::kTag, 0));
  for (u32 i = 0; i < order_slot::kWords.kCount; ++i) OV_TRY(mem.put(slot, order_slot::kWords, i, 0));
  return slot;
}

Result<u32> unit_message(memory::MemoriaJogo& mem, u32 unit, u32 letter, u32 parameter) {
  // Only the units of computer players talk to the AI.
  OV_ASSIGN(const u32 w, unit_record(mem, unit));
  OV_ASSIGN(const u8 owner, mem.get(w, unit::kOwner));
  OV_ASSIGN(const u32 type, economy::player_type(mem, owner));
  if ((type & 0xFF) != 2) return 0u;
  // By the letter.
  OV_ASSIGN(const u32 g, mem.get(w, unit::kGroup));
  const u8 t = static_cast<u8>(letter & 0xFF);
  switch (t) {
    case 'A':
      return unported("iagUnitSendMessage message handler", kUnitMessageAddress);
    case 'B':
      OV_TRY(group_orders::released_colonist(mem, static_cast<u16>(unit)));
      return 0u;
    case 'C':
      return reserve_message(mem, unit, w);
    case 'E':
    case 'F':
      OV_TRY(answers::recruit_available(mem, unit, t == 'F'));
      return 0u;
    case 'D':
    case 'H':
    case 'I':
    case 'J':
    case 'K':
    case 'L':
      if (g == kNone) return 0u;
      if (t == 'D') {
        OV_TRY(answers::dead_message(mem, unit, g));
      } else {
        OV_TRY(behaviour_message(mem, t, unit, g, parameter));
      }
      return 0u;
    default:  // 'G' and letters outside 'A' to 'L'
      return 0u;
  }
}

Result<u32> city_message(memory::MemoriaJogo& mem, std::span<const u32> args) {
  // A recruitment reads no unit word.
  if (args.size() >= 2 && (args[1] & 0xFF) == city_messages::kRecruited) return recruit_messages::city(mem, args[0]);
  if (args.size() == 3) return structure_messages::city_message(mem, args[0], args[1], args[2]);
  return unported("iagVilleSendMessage arguments", city_messages::kSendAddress);
}

Result<u32> reserve_message(memory::MemoriaJogo& mem, u32 unit, u32 record) {
  OV_ASSIGN(const u8 owner, mem.get(record, unit::kOwner));
  // The owner's AI player record and its reserve group must lie in their tables.
  if (owner >= kAiPlayerCount)
    return unported("iagUnitSendMessage owner outside the AI player table", kUnitMessageAddress);
  const u32 ai = ai_player_record(owner);
  // The unit joins the reserve group at the head of its units.
  OV_ASSIGN(const u32 r, mem.get(ai, ai_groups::kFirst, kReserveKind));
  if (r >= kGroupCount)
    return unported("iagUnitSendMessage reserve group outside the group table", kUnitMessageAddress);
  OV_TRY(raids::add_unit(mem, r, unit));
  // The problem kind by the groups that wait for units.
  OV_ASSIGN(const u8 type, mem.get(record, unit::kType));
  OV_ASSIGN(const u32 kind, reserve_problem_kind(mem, owner, type));
  // The AI task for the unit's player.
  OV_ASSIGN(const u32 player, core_routines::unit_byte_into_table_word(mem, unit, unit::kOwner));
  OV_TRY(task_solver::post(mem, std::array<u32, 8>{player & 0xFF, kind, unit, 0, 0, 0, 0, 0}));
  return 0u;
}

Result<u32> reserve_problem_kind(const memory::MemoriaJogo& mem, u32 owner, u8 unit_type) {
  if (owner >= kAiPlayerCount)
    return unported("iagUnitSendMessage owner outside the AI player table", kUnitMessageAddress);
  u32 kind = kProblemReserve;
  OV_ASSIGN(u32 waiting, mem.get(ai_player_record(owner), ai_groups::kWaiting));
  for (u32 seen = 0; waiting != kNone; ++seen) {
    // A list longer than the group table loops.
    if (seen >= kGroupCount) return unported("iagUnitSendMessage cyclic waiting groups", kUnitMessageAddress);
    OV_ASSIGN(const u8 wanted, mem.get(group_record(waiting), group::kWanted));
    if (wanted == unit_type) kind = kProblemWantedUnit;
    OV_ASSIGN(waiting, mem.get(group_record(waiting), group::kWaitingNext));
  }
  return kind;
}

}  // namespace ov_core::ai_turn

// The AI answers the messages the other behaviours send through the message
// service from the start. The engine's link options name this object's
// symbol, so that every program linking the engine keeps it.
extern "C" {
bool engine_ai_messages_attached =
    ov_core::ai_messages::attach({ov_core::ai_turn::unit_message, ov_core::ai_turn::city_message});
}
