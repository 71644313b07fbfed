// Dwellings and structure ownership: the per-player counts of caves and the
// cave stock level, the gauge of how full a player's caves are that the panel
// shows and the computer players read. The routines that give structures to
// players and take them away come here as they are built.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::chain_habitation {

// --- Per-player cave bookkeeping: 6 bytes per player ----------------------------
constexpr u32 kCaveStride = 6;
constexpr u32 kPlayers = 4;

// --- Player stock: 8 bytes per resource, 32 per player -----------------------------
constexpr u32 kStockPlayerSize = 32;
constexpr u32 kStockResourceSize = 8;

// Sites that report a zero divisor of the stock level.
constexpr u32 kSiteDebit = 0x423635;           // food and stock debit
constexpr u32 kSiteInitPlayer = 0x41BFBE;      // a cave passes to a player
constexpr u32 kSiteDeposit0 = 0x41BCCF;        // cave share of resource 1 dropped
constexpr u32 kSiteDeposit1 = 0x41BE27;        // cave share of resource 2 dropped
constexpr u32 kSiteInitTechnology = 0x41CE92;  // technology of every structure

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

}  // namespace ov_core::chain_habitation
