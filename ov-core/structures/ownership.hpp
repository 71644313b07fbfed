// Dwellings and structure ownership: what a player's bookkeeping does when a
// structure comes into the player's hands or leaves them. The per-player counts
// of caves, learning structures and balloon ports, the cave stock level (the
// gauge of how full a player's caves are), what each structure type offers the
// player, the player's spell bag and balloon, and the sacks dropped when a cave
// is lost.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/routine_table.hpp"
#include "state/cave_counters_record.hpp"
#include "state/memory.hpp"
#include "state/player_records.hpp"
#include "state/registers.hpp"
#include "units/eating.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::ownership {

// --- Per-player cave bookkeeping: 6 bytes per player ----------------------------
constexpr u32 kPlayers = 4;

// --- Player stock: 8 bytes per resource, 32 per player -----------------------------

// Where these routines report what they refuse.
constexpr u32 kOwnAddress = 0x41CC70;
constexpr u32 kHabitableAddress = 0x41CD62;  // "BatimentHabitable"

// Sites that report a zero divisor of the stock level.
constexpr u32 kSiteDebit = eating::kDebitAddress;  // food and stock debit
constexpr u32 kSiteInitPlayer = 0x41BFBE;          // a cave passes to a player
constexpr u32 kSiteDeposit0 = 0x41BCCF;            // cave share of resource 1 dropped
constexpr u32 kSiteDeposit1 = 0x41BE27;            // cave share of resource 2 dropped
constexpr u32 kSiteInitTechnology = 0x41CE92;      // technology of every structure

// What the stock level computation leaves in the legacy registers.
struct Level {
  u32 eax = 0;  // the level L
  u32 edx = 0;  // v mod d
  u32 ecx = 0;  // the divisor d
  friend bool operator==(const Level&, const Level&) = default;
};

// Recomputes player `player`'s cave stock level from its stock of resources 1
// and 2: L = ((s / caves) × 7) / capacity, s the 16-bit wrapped difference of
// the two counters. A cave count or capacity of 0 fails with "cave stock
// indicator division" at `site`; a player above 3 is refused.
Result<Level> level(memory::MemoriaJogo& mem, u32 player, u32 site);

// --- The routines on a register record ---------------------------------------------
// Each takes the registers as the caller leaves them and gives them back as the
// routine leaves them, esp raised by 4.

// "InitBatimentPlayer": structure (eax) passes to player (cl): a cave counts
// and refreshes the stock level, a learning structure counts, a balloon port
// counts, brings the balloon and offers an airship while ports outnumber
// airships.
Result<state::Registers> init_player(memory::MemoriaJogo& mem, const state::Registers& in);
// "InitBatimentNeutre": structure (eax) leaves player (cl): a cave lost leaves
// its share of the stock as sacks, the last learning structure takes the known
// spells with it, a balloon port sends the balloon away, a type-20 structure
// starts its progression again.
Result<state::Registers> init_neutral(memory::MemoriaJogo& mem, const state::Registers& in);
// "EnginGetRessource": the three costs of unit type (al), written through the
// pointers in ecx, ebx and edx.
Result<state::Registers> unit_costs(memory::MemoriaJogo& mem, const state::Registers& in);
// "BatimentGetCapacite": the places of structure (eax) for colonists.
Result<state::Registers> capacity(memory::MemoriaJogo& mem, const state::Registers& in);
// "BatimentSetTechnologie": refills player (al)'s offer bag of structure type (cl).
Result<state::Registers> set_technology(memory::MemoriaJogo& mem, const state::Registers& in);
// "BatimentHabitable" (`habitable` below) on the structure in eax; ax := its answer.
Result<state::Registers> habitable_registers(memory::MemoriaJogo& mem, const state::Registers& in);
// "EnginGetTimeRecrute": the recruitment time of unit type (al).
Result<state::Registers> recruit_time(memory::MemoriaJogo& mem, const state::Registers& in);
// "TypeEnginEstRealisable": whether player (al) may produce unit type (cl).
Result<state::Registers> unit_allowed(memory::MemoriaJogo& mem, const state::Registers& in);

// The routines above by their legacy names, one row each. A name no row
// answers is refused with UnportedCallee kUnknownRoutine at kOwnAddress.
std::span<const frame::RegisterRow> register_routines();
inline constexpr std::string_view kUnknownRoutine = "unported cave owner entry";

// What the offer-bag fill leaves in the legacy registers (eax and ecx).
struct Offer {
  u32 a = 0;
  u32 b = 0;
  bool filled = false;  // false: the player or the type has no offer list
  friend bool operator==(const Offer&, const Offer&) = default;
};

// Fills the offer bag of structure type `type` for `player` from the player's
// technology (unit types it may produce, spells it may learn, structure 20).
Result<Offer> technology(memory::MemoriaJogo& mem, u32 player, u32 type);

// "BatimentHabitable": the structure starts serving its owner (offer bag,
// cave level or delivery count, sight of its surroundings); the sight radius
// + 1 of its type, or the type for walls and the like (9, 12, 17).
Result<i16> habitable(memory::MemoriaJogo& mem, u32 structure);

// Refills the player's spell bag with the spells the player knows.
Status spell_bag(memory::MemoriaJogo& mem, u32 player);

// "BallonInit": the player gains a balloon port; the balloon is created on the
// top row the first time and sent to the player's first type-2 (else type-18)
// structure.
Status balloon_init(memory::MemoriaJogo& mem, u32 player);
// "BallonPrepareSortie": the player loses a balloon port; with the last one the
// balloon flies back to where it entered.
Status balloon_prepare_exit(memory::MemoriaJogo& mem, u32 player);

// Drops the player's cave share of resource k + 1 as sacks on or around `cell`.
Status depose_matiere(memory::MemoriaJogo& mem, u32 player, u16 cell, u32 k);

// The lowest-index structure in use of `type` owned by `player`, or 0xFFFF.
Result<u16> first_live_structure(const memory::MemoriaJogo& mem, u32 type, u32 player);

// The address of player `player`'s offer bag of structure type `type` (the
// caller keeps the player and the type inside their tables).
u32 offer_bag(u32 player, u32 type);

// An empty bag of `capacity`, and an append that the caller has made room for.
Status bag_init(memory::MemoriaJogo& mem, u32 bag, u16 capacity);
Result<u16> bag_take(memory::MemoriaJogo& mem, u32 bag, u8 code, u16 value);

}  // namespace ov_core::ownership
