// A census of a game in progress, read from its image: per player (0 to 3,
// and the monsters as player 4) the living units by type and by state, the
// standing structures by type and the units lodged in them, both counters of
// each of the four resources (the amount and the reserve) and whether the
// player is out of the game; the living units by food reserve (a unit that
// has eaten has its reserve filled again); the sacks lying on the map, by
// resource; and the projectiles in flight, by kind; the tasks and groups of
// each player's AI; the units each player keeps in its hangars, by type,
// how it feels about the others and where its trade stands; the messages
// posted. It only reads.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::census {

inline constexpr u32 kPlayers = 5;   // players 0 to 3 and the monsters
inline constexpr u32 kMonsters = 4;  // the monsters' owner number
inline constexpr u32 kResources = 4;
inline constexpr u32 kSackKinds = 3;  // resources 0 to 2 lie on the map as sacks
inline constexpr u32 kSpells = 5;

struct Player {
  u32 units = 0;                     // living units (a state other than 0 and 4)
  std::map<u8, u32> units_by_type;   // living units per unit type
  std::map<u8, u32> units_by_state;  // living units per state
  std::map<u16, u32> units_by_cell;  // living units standing on the map, per cell (x + 256 y)
  std::map<u16, u32> units_by_food;  // living units per food reserve (hunger periods left before they must eat)
  u32 structures = 0;                // structures in a used slot
  std::map<u8, u32> structures_by_type;
  u32 lodged = 0;  // units held in the player's structures (lodged, stocked, in training)
  // The units held in the player's hangars, per unit type (a trade's
  // delivery swaps what two players' hangars hold).
  std::map<u8, u32> hangar_units_by_type;
  u32 traps = 0;  // traps the player has laid on the map
  // Each resource's slot holds two counters. `stock` is the player's amount
  // of resources 0 to 3 (the slot's second counter, +2): deliveries credit it
  // and costs are compared with it. `stock_reserve` is the slot's first
  // counter (+0), which debits take from along with the amount. With whether
  // the player has been eliminated; the monsters have neither a resource
  // record nor an elimination flag, so these stay empty for them.
  std::optional<std::array<u16, kResources>> stock;
  std::optional<std::array<u16, kResources>> stock_reserve;
  std::optional<bool> eliminated;
  // The research counter (scientists counted since the last research step)
  // and the spells learnt, of players 0 to 3; empty for the monsters.
  std::optional<u16> research;
  std::optional<std::array<bool, kSpells>> spells;
  // The AI of a computer player (and the monsters'): the tasks live in its
  // solver context and the groups in its group lists; for a computer player
  // also the structures its build record counts as built. Empty for a human
  // player.
  std::optional<u32> ai_tasks;
  std::optional<u32> ai_groups;
  std::optional<u32> ai_built;
  // Players 0 to 3: the sympathy towards each of players 0 to 3 (-50 to 50),
  // the trade state (0 no trade, 1 or 2 opened, 3 negotiating, 4 accepted and
  // waiting for delivery) and the other player of the trade (255 none).
  std::optional<std::array<i16, 4>> sympathy;
  std::optional<u8> trade_state;
  std::optional<u8> trade_partner;
  // The deal on the player's tables (the opener's tables hold the deal):
  // the units it hands over and asks for, per kind, the resources 0 to 2 it
  // hands over and asks for, whether it is submitted and its last valuation.
  std::map<u8, u32> trade_offer;
  std::map<u8, u32> trade_demand;
  std::optional<std::array<u16, 3>> trade_offer_goods;
  std::optional<std::array<u16, 3>> trade_demand_goods;
  std::optional<bool> trade_submitted;
  std::optional<u16> trade_acceptance;

  friend bool operator==(const Player&, const Player&) = default;
};

struct Census {
  u32 projectiles = 0;                    // projectile slots in flight
  std::map<u8, u32> projectiles_by_kind;  // the slots in flight per projectile kind
  std::array<u32, kSackKinds> sacks{};    // sacks lying on the map, per resource 0 to 2
  // Structures in a used slot per status, whoever owns them (a structure
  // being taken down, status 3, has often lost its owner).
  std::map<u8, u32> structures_by_status;
  std::array<Player, kPlayers> players;
  // The numbers of the messages posted to the local player, oldest first,
  // as the ring of message boxes keeps them (the last 256).
  std::vector<u16> messages;

  friend bool operator==(const Census&, const Census&) = default;
};

// Counts the image's unit table, structure table, resource records, computer
// player status records, the sacks on the map's cells and the projectile table. Units and structures of other
// owners (none, or numbers above 4) are not counted; a structure's lodged
// units count for the structure's owner.
Result<Census> take(const memory::MemoriaJogo& image);

// The projectiles in flight alone (a cheap count to take after every frame).
Result<u32> projectiles_in_flight(const memory::MemoriaJogo& image);

}  // namespace ov_core::census
