/*
 * Records an accepted alliance in the memory image: two ally masks first, then the sympathy event
 * in both directions. The record base and the local player are read once and handed to ally for
 * each direction. Writes go straight to the image, so an error midway leaves the earlier ones in
 * place.
 */
#include "economy/alliance_answers.hpp"

#include "economy/economy_routines.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"

namespace ov_core::alliance_answers {

namespace {

constexpr u8 kPlayers = 5;

// Player `who` counts `other` as an ally; the local player is told.
Status ally(memory::MemoriaJogo& m, u32 records, u8 who, u8 other, u8 local) {
  const u32 record = records + alliance::kSize * who;
  OV_ASSIGN(const u8 mask, m.get(record, alliance::kAllies));
  // Bits already set survive: mask 1 with other = 3 becomes 1 | 8 = 9.
  OV_TRY(m.put(record, alliance::kAllies, static_cast<u8>(mask | (1u << other))));
  if (who != local) return {};
  return message_boxes::set(m, message_boxes::kKindEvent, static_cast<u16>(kAllianceMade + other));
}

}  // namespace

Status accept_alliance(memory::MemoriaJogo& m, u8 a, u8 b) {
  if (a != b && a < kPlayers && b < kPlayers) {
    OV_ASSIGN(const u32 records, m.u32(memory_map::kPlayerRecordsCurrent));
    OV_ASSIGN(const u8 local, m.u8(memory_map::kLocalPlayer));
    OV_TRY(ally(m, records, a, b, local));
    OV_TRY(ally(m, records, b, a, local));
  }
  OV_TRY(economy::sympathy(m, a, b, kSympathyAlliance));
  return economy::sympathy(m, b, a, kSympathyAlliance);
}

}  // namespace ov_core::alliance_answers
