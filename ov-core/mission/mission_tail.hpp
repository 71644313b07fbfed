// The end of mission loading: every player's technology, the count of each
// player's structures by type, the players' alliances and sympathies restored
// from the stored records, the technology bags that say what a structure of a
// type offers its owner, the inhabited-structure tests used by placement, and
// the reset of the players' market counters.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "research/technology_bags.hpp"
#include "state/memory.hpp"
#include "util/result.hpp"

namespace ov_core::mission_tail {

// --- Where a failed check is reported ---------------------------------------------
inline constexpr std::uint32_t kInitCaveAddress = 0x4191BF;     // "BatimentInitCave type"
inline constexpr std::uint32_t kBagCapacityAddress = 0x41A5B8;  // "BatimentEstHabiter Bag capacity"
inline constexpr std::uint32_t kUnitIndexAddress = 0x44724A;    // "BatimentEstHabiter unit index"

// --- Structure counts ---------------------------------------------------------------
inline constexpr std::uint32_t kCountsPerPlayer = 22;
inline constexpr std::uint32_t kBestUnitsSize = 40;

// Sight radius of structure types 0 to 21.
inline constexpr std::uint8_t kStructureSight[22] = {20, 8, 10, 8, 5, 8, 8, 8, 8, 0, 7,
                                                     7,  0, 8,  8, 8, 8, 4, 8, 4, 8, 4};

// The load tail: technology of every player, structure counts, stored best
// units and the restored alliances and sympathies.
Status load_tail(memory::MemoriaJogo& mem);

// "BatimentHabitable": sets structure `index` up as inhabited.
Status habitable(memory::MemoriaJogo& mem, std::uint32_t index);

// "BatimentEstHabiter": whether structure `index` houses a unit that makes it
// inhabited.
Result<bool> inhabited(const memory::MemoriaJogo& mem, std::uint32_t index);

// The players' market counters at mission load.
Status market_reset(memory::MemoriaJogo& mem);

}  // namespace ov_core::mission_tail
