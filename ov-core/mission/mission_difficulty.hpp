// Difficulty of a mission: easy (0), normal (1, the legacy game's own
// behaviour) and hard (2). Applied once to a freshly loaded stage before its
// first frame: the monster settings, the raid periods, on easy the monster
// groups each raid may send, and the local player's starting resources.
#pragma once

#include <cstdint>

#include "mission/mission_entry.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"
#include "world/world.hpp"

namespace ov_core::difficulty {

inline constexpr std::uint32_t kEasy = 0;
inline constexpr std::uint32_t kNormal = 1;
inline constexpr std::uint32_t kHard = 2;

// --- Monster settings and raids --------------------------------------------------------
inline constexpr std::uint32_t kEntrySize = 12;
inline constexpr std::uint32_t kMaxEntries = 100;
inline constexpr std::uint32_t kGroupSize = 26;
inline constexpr std::uint32_t kGroupCount = 16;

// --- Resources -------------------------------------------------------------------------------
inline constexpr std::uint32_t kPlayers = 4;

// --- Where a refusal is reported ----------------------------------------------------------------
inline constexpr std::uint32_t kRaidAddress = 0x47AC30;
inline constexpr std::uint32_t kRaidTimerAddress = 0x47ACC0;
inline constexpr std::uint32_t kResourceAddress = 0x46799C;

// One resource entry of a player.
struct Matiere {
  std::uint8_t kind = 0;
  std::uint16_t player = 0;
  std::uint16_t amount = 0;
};

// An amount scaled for the level's divisor and shift: never 0 from non-zero,
// at most 65,535.
std::uint16_t scale(std::uint16_t amount, std::uint32_t divisor, std::uint32_t shift);

// A fresh world of a loaded stage; the clock must be at tick 0.
Result<world::World> load_fresh(memory::MemoriaJogo image, world::Clock clock);

// The load boundary step on a fresh world; refused on any other world.
Status apply(world::World& world, std::uint32_t level);

// The load boundary step: level 1 only clears the fresh marker.
Status apply_at_load_boundary(world::World& world, std::uint32_t level);

// The prepared load and the continuation after a victory, each followed by the
// load boundary step on the new world.
Result<mission_entry::Continued> load_prepared(const world::World& world, ByteView expected_path, ByteView stage_bytes,
                                               ByteView monstre, const frame::FrameInput& input, std::uint32_t level);
Result<mission_entry::Continued> continue_victory(const world::World& world, ByteView next_path, ByteView stage_bytes,
                                                  ByteView monstre, const frame::FrameInput& input,
                                                  std::uint32_t level);

// Current and starting amount := amount, u16 +4 and u8 +6 := 0.
Status set_matiere(memory::MemoriaJogo& mem, const Matiere& matiere);

}  // namespace ov_core::difficulty
