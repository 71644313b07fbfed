// The economy provider: the legacy routines of the economy, research,
// resource-display and player-relations family, answered by name for the frame
// loop, the market, the unit and structure routines and the computer players.
// It runs the weather and crop-field steps itself and answers the research,
// production and idle-unit steps of the modules that hold them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/routine_registry.hpp"
#include "state/ai_player_records.hpp"
#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::economy {

// --- Player data -------------------------------------------------------------
constexpr u32 kPlayers = 4;  // per-player tables hold players 0 to 3
constexpr i32 kSympathyMin = -50;
constexpr i32 kSympathyMax = 50;
constexpr u32 kHangarListSize = 20;
constexpr u32 kHangarSlots = 10;

// --- Player relations ----------------------------------------------------------
constexpr u32 kPeacePeriod = 2000;  // frames between two peace sympathy rounds
constexpr u32 kPeaceEvent = 19;
constexpr u32 kAllianceExpiredEvent = 9;

// --- Structures, units and bonuses ----------------------------------------------
constexpr u32 kBonusPlayerSize = 468;

// Runs the economy routine `name` (exact bytes) with its argument words and
// returns the legacy eax. A name it does not answer ends in UnportedCallee
// "Economy frame provider" at 0x42C868. A list shorter than the routine reads
// is a programming error.
Result<u32> call(memory::MemoriaJogo& mem, std::string_view name, std::span<const u32> args);
// The economy routines by name and the refusal of other names, for the
// routine registry.
frame::ProviderTable routines();

// "PlayerGetType": 1 human, 2 computer, for the player in the low byte;
// players above 3 are computers.
Result<u32> player_type(const memory::MemoriaJogo& mem, u32 player);

// "PlayerGetColor": 30 for player 200, else the player's colour byte (low byte).
Result<u32> player_colour(const memory::MemoriaJogo& mem, u32 player);

// "TestRessource": 1 when the player (low byte) has at least `first` of
// resource 1, `second` of resource 2 and `third` of resource 0 (each its low
// 16 bits), else 0.
Result<u32> enough_resources(const memory::MemoriaJogo& mem, u32 player, u32 first, u32 second, u32 third);

// "PlayerEstAllie": 1 when player a counts player b as allied (a player is
// its own ally; players above 4 have no allies), else 0. Low bytes.
Result<u32> allied(const memory::MemoriaJogo& mem, u32 player_a, u32 player_b);

// "RechercheGetNbInvention": how many inventions the player (low byte) has made.
Result<u32> inventions(const memory::MemoriaJogo& mem, u32 player);

// "ResetTableauHangar": empties the hangar lists of players 0 to 3.
Status reset_hangars(memory::MemoriaJogo& mem);

// The bonus record of a player's (0 to 3) unit type.
constexpr u32 bonus_entry(u8 player, u8 unit_type) {
  return memory_map::kBonusTable + kBonusPlayerSize * player + unit_bonus::kSize * unit_type;
}

// "BonusGetValEngin": the bonus of a player's unit type for a bonus kind; 0 for
// the owners 4 and 200, `fallback` for the kinds without a field (8, 13 and up).
// Inline: the unit and structure steps ask it of every unit many times a
// tick, most often with a constant kind, whose field then is known at once.
inline Result<u32> bonus(const memory::MemoriaJogo& mem, u8 player, u8 unit_type, u8 kind, u32 fallback) {
  if (player == 4 || player == 200) return 0u;
  // Kind 8 and kinds from 13 on have no field to read.
  if (kind >= unit_bonus::kKinds || unit_bonus::kRead[kind].size == 0) return fallback;
  return mem.get_any(bonus_entry(player, unit_type), unit_bonus::kRead[kind]);
}

// Whether the bag of structure `structure` holds a unit that is not a vehicle,
// a balloon, a boat or a unit of type 3 or 25 (the troop test of the hangars).
Result<bool> troop_in_bag(const memory::MemoriaJogo& mem, u16 structure);

// "MAJSympathie": counts one event of kind `event` between players a and b and,
// on every threshold-th event, moves the sympathies the event's scope names.
Status sympathy(memory::MemoriaJogo& mem, u32 a, u32 b, u32 event);

// "CalculMatiere": rolls the local player's shown resource amounts one digit
// step towards their stocks.
Status roll_resources(memory::MemoriaJogo& mem);

// "PlayerAttaqueCalculSympa": every 2,000 frames, players who did not attack each
// other grow fonder of each other; the attack counters start again.
Status peace_sympathy(memory::MemoriaJogo& mem);

// "PlayerInitAllianceCompteur": counts down the alliance proposals waiting for an answer.
Status alliance_timers(memory::MemoriaJogo& mem);

// --- Weather and crop fields --------------------------------------------------------

// "GetMeteo": the weather byte ends at 0; every 100 frames the wind turns.
Status weather(memory::MemoriaJogo& mem);
// "SetUpdateChamp": asks for a crop-field sweep every sweep period.
Status request_sweep(memory::MemoriaJogo& mem);
// "UpdateChamp": one row of the crop-field sweep.
Status sweep_row(memory::MemoriaJogo& mem);
// Sows a crop on the first free field neighbour of `cell`.
Status spread(memory::MemoriaJogo& mem, u16 cell);

// The address of player `player`'s current record.
Result<u32> player_record(const memory::MemoriaJogo& mem, u32 player);

// The eight bytes at `address` as a little-endian double.
Result<double> f64_read(const memory::MemoriaJogo& mem, u32 address);

}  // namespace ov_core::economy
