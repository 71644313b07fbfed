// The technology bags: for each player and structure type, the bag that says
// what a structure of that type offers its owner (units to produce, spells to
// learn, structures to build). Rebuilt at the end of mission loading and again
// whenever research unlocks something.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "state/memory.hpp"
#include "state/memory_map.hpp"
#include "util/result.hpp"

namespace ov_core::technology_bags {

// --- Technology ------------------------------------------------------------------------
inline constexpr std::uint32_t kTechnologyPlayerSize = 2288;
inline constexpr std::uint8_t kCodeUnit = 6;
inline constexpr std::uint8_t kCodeSpell = 4;
inline constexpr std::uint8_t kCodeStructure = 3;
inline constexpr std::uint8_t kCodeOccupant = 1;  // a unit living in the structure

constexpr std::uint32_t technology_bag(std::uint32_t player, std::uint32_t type) {
  return memory_map::kTechnologyBags + kTechnologyPlayerSize * player + 104 * type;
}

// Rebuilds the player's technology bag of a structure type. Players above 3
// and types without technology leave everything unchanged.
Status technology(memory::MemoriaJogo& mem, std::uint8_t player, std::uint8_t type);

// Empties the bag, sets its capacity and appends the (code, value) entries in
// order. More than 30 entries are refused.
Status bag(memory::MemoriaJogo& mem, std::uint32_t bag, std::uint16_t capacity,
           std::span<const std::pair<std::uint8_t, std::uint16_t>> entries);

}  // namespace ov_core::technology_bags
