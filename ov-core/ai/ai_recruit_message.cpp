/*
 * Handles a unit that has become free for a computer player, and a recruitment at one of its
 * structures. `available` takes the unit out of the colonist group when asked, hands it to
 * ai_stage25 with the player's base group, and posts a task only for a type whose kind mask has
 * the reserve bit. `city` looks up the structure and sends a city message only when the lookup
 * marks it as a computer city.
 */
#include "ai/ai_recruit_message.hpp"

#include <array>

#include "ai/ai_city_message.hpp"
#include "ai/ai_stage25.hpp"
#include "ai/frame_raid.hpp"
#include "ai/frame_tasks.hpp"
#include "state/memory_map.hpp"
#include "units/chain_queries.hpp"

namespace ov_core::ai_recruit_message {

namespace {

namespace mm = memory_map;
namespace fr = frame_raid;

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kMessageSite = 0x482A49;

}  // namespace

Status available(MemoriaJogo& m, u32 unit, bool from_colonists) {
  if (unit >= mm::kUnitSlots) return unported("iagUnitSendMessage unit outside the unit table", kMessageSite);
  OV_ASSIGN(const u32 record, mm::unit_record(m, unit));
  OV_ASSIGN(const u8 owner, m.u8(record + mm::kUnitOwner));
  if (owner >= fr::kAiPlayers) return unported("iagUnitSendMessage owner outside the AI player table", kMessageSite);
  // Out of the colonist group, when the player has one.
  if (from_colonists) {
    OV_ASSIGN(const u32 colonists, m.u32(fr::chain_head(owner, kColonistKind)));
    if (colonists != kNone) OV_TRY(fr::remove_unit(m, colonists, unit));
  }
  OV_ASSIGN(const u32 base, m.u32(fr::chain_head(owner, kBaseKind)));
  OV_TRY(ai_stage25::assign_released(m, static_cast<u16>(unit), base));
  // A unit fit for the reserve gets a task.
  OV_ASSIGN(const u8 type, m.u8(record + mm::kUnitType));
  if (type >= mm::kUnitTypeCount) return unported("iagUnitSendMessage unit type outside the type table", kMessageSite);
  // One 32-bit mask per unit type, 4 bytes apart: type 5 is read at kKindMasks + 20.
  OV_ASSIGN(const u32 kinds, m.u32(mm::kKindMasks + 4u * type));
  if (((kinds >> kReserveBit) & 1u) == 0) return {};
  OV_TRY(frame_tasks::post(m, std::array<u32, 8>{owner, kReserveProblem, unit, 0, 0, 0, 0, 0}));
  return {};
}

Result<u32> city(MemoriaJogo& m, u32 structure) {
  auto who = chain_queries::city(m, structure);
  // A value, or an error that is_computer_city does not recognise, goes back to the caller
  // unchanged; only the recognised one becomes a message and the answer 0.
  if (who.has_value() || !chain_queries::is_computer_city(who.error())) return who;
  OV_TRY(ai_city_message::send(m, structure, ai_city_message::kRecruited, 0));
  return 0u;
}

}  // namespace ov_core::ai_recruit_message
