/*
 * Updates the AI's shared tables when a unit becomes available. available() reads the owner from
 * the unit's record, uses it to pick that player's group chains, moves the unit between groups and
 * posts a solver task when its type qualifies. city() works apart from it and forwards a
 * recruitment to the city messages only when the structure query reports a computer city.
 */
#include "ai/recruit_messages.hpp"

#include <array>

#include "ai/ai_turn.hpp"
#include "ai/city_messages.hpp"
#include "ai/group_orders.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "units/structure_messages.hpp"

namespace ov_core::recruit_messages {

namespace {

namespace mm = memory_map;

constexpr u32 kNone = 0xFFFFFFFF;

}  // namespace

Status available(MemoriaJogo& m, u32 unit, bool from_colonists) {
  if (unit >= mm::kUnitSlots)
    return unported("iagUnitSendMessage unit outside the unit table", ai_turn::kUnitMessageAddress);
  OV_ASSIGN(const u32 record, mm::unit_record(m, unit));
  OV_ASSIGN(const u8 owner, m.get(record, unit::kOwner));
  if (owner >= raids::kAiPlayers)
    return unported("iagUnitSendMessage owner outside the AI player table", ai_turn::kUnitMessageAddress);
  // Out of the colonist group, when the player has one.
  if (from_colonists) {
    OV_ASSIGN(const u32 colonists, m.u32(raids::chain_head(owner, kColonistKind)));
    // A unit record has one next-member link, so the unit leaves this chain before another group
    // takes it.
    if (colonists != kNone) OV_TRY(raids::remove_unit(m, colonists, unit));
  }
  OV_ASSIGN(const u32 base, m.u32(raids::chain_head(owner, kBaseKind)));
  OV_TRY(group_orders::assign_released(m, static_cast<u16>(unit), base));
  // A unit fit for the reserve gets a task.
  OV_ASSIGN(const u8 type, m.get(record, unit::kType));
  if (type >= unit_type::kTypes)
    return unported("iagUnitSendMessage unit type outside the type table", ai_turn::kUnitMessageAddress);
  OV_ASSIGN(const u32 kinds, m.u32(mm::kKindMasks + 4u * type));
  // Bit 9 decides: a mask of 0x200 goes on to the task, while 0x1FF ends here with success.
  if (((kinds >> kReserveBit) & 1u) == 0) return {};
  OV_TRY(task_solver::post(m, std::array<u32, 8>{owner, kReserveProblem, unit, 0, 0, 0, 0, 0}));
  return {};
}

Result<u32> city(MemoriaJogo& m, u32 structure) {
  auto who = structure_messages::city(m, structure);
  // A computer city arrives as an error, so plain answers and unrelated errors both go back
  // unchanged.
  if (who.has_value() || !structure_messages::is_computer_city(who.error())) return who;
  OV_TRY(city_messages::send(m, structure, city_messages::kRecruited, 0));
  return 0u;
}

}  // namespace ov_core::recruit_messages
