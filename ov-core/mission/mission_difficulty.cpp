/*
 * Turns a freshly loaded stage into an easy or hard one by rewriting raid periods, chances and the
 * local player's stock. The changes are made in a separate memory image that replaces the world's
 * memory only after the checks have passed, so a refusal halfway leaves no partly scaled world.
 * The stage-start marker keeps the scaling from being applied twice through apply: load_fresh sets
 * it, apply demands it and the boundary step clears it. The two mission entry wrappers call the
 * boundary step directly on the world they have just received.
 */
#include "mission/mission_difficulty.hpp"
#include "state/memory_map.hpp"
#include "state/spot_record.hpp"

#include <array>
#include <utility>

namespace ov_core::difficulty {

namespace {

using memory::MemoriaJogo;

struct Settings {
  std::uint32_t cave_player;
  std::uint32_t cave_ai;
  std::uint32_t ambush;
  std::uint32_t divisor;
  // Must be the base-two logarithm of divisor, since scale compares with one and divides by the
  // other.
  std::uint32_t shift;
};

// Amounts grow by 3/2 on easy and shrink to 3/4 on hard: 100 becomes 150 or 75, for raid periods
// and resources alike.
constexpr Settings kEasySettings = {2, 2, 1, 2, 1};
constexpr Settings kHardSettings = {10, 2, 4, 4, 2};

// True only while the marker is set, no tick has passed since it was set, and the last phase is 0.
// Once the boundary step has cleared the marker, a second apply is refused.
bool fresh(const world::World& world) {
  return world.stage_start() && *world.stage_start() == world.ticks() && world.last_phase() == 0;
}

// Easy: the group of the mask with the smallest unit total (lowest number on
// ties), and the current group moved into the new mask.
Status easiest_group(MemoriaJogo& mem, std::uint32_t entry) {
  OV_ASSIGN(const std::uint16_t mask, mem.get(entry, spot::kMask));
  std::uint16_t chosen = 0;
  std::uint32_t best = 0;
  for (std::uint32_t g = 0; g < kGroupCount; ++g) {
    if ((mask >> g & 1u) == 0) continue;
    OV_ASSIGN(const Bytes counts, mem.read_copy(memory_map::kRaids + kGroupSize * g, kGroupSize));
    std::uint32_t total = 0;
    for (const std::uint8_t c : counts) total += c;
    // The first candidate is taken whatever its total; after that only a smaller one wins. Mask
    // 0x000A with totals of 7 for group 1 and 4 for group 3 leaves 0x0008.
    if (chosen == 0 || total < best) {
      chosen = static_cast<std::uint16_t>(1u << g);
      best = total;
    }
  }
  OV_TRY(mem.put(entry, spot::kMask, chosen));
  OV_ASSIGN(const std::uint8_t current, mem.get(entry, spot::kGroup));
  // The bound is tested first because the stored group can be 255, too far to shift by.
  if (current < kGroupCount && (chosen >> current & 1u) != 0) return {};
  std::uint8_t next = 255;
  for (std::uint32_t step = 1; step <= kGroupCount; ++step) {
    // Walks on from the current group and wraps at 16: from 14, group 1 is reached in three steps.
    // An empty mask finds nothing, and 255 is stored.
    const std::uint32_t g = (current + step) % kGroupCount;
    if ((chosen >> g & 1u) != 0) {
      next = static_cast<std::uint8_t>(g);
      break;
    }
  }
  return mem.put(entry, spot::kGroup, next);
}

}  // namespace

std::uint16_t scale(std::uint16_t amount, std::uint32_t divisor, std::uint32_t shift) {
  if (amount == 0) return 0;
  const std::uint32_t tripled = 3u * amount;
  // On hard an amount of 1 gives 3, which the shift by 2 would turn into 0.
  if (tripled < divisor) return 1;
  const std::uint32_t scaled = tripled >> shift;
  // On easy 50000 becomes 75000, which is cut to 65535.
  return static_cast<std::uint16_t>(scaled > 0xFFFF ? 0xFFFF : scaled);
}

Result<world::World> load_fresh(MemoriaJogo image, world::Clock clock) {
  if (clock.ticks != 0) return unported("Difficulty fresh import requires tick zero", kRaidAddress);
  OV_ASSIGN(world::World world, world::World::load(std::move(image), clock));
  world.set_stage_start(world.ticks());
  return world;
}

Status apply(world::World& world, std::uint32_t level) {
  if (!fresh(world)) return unported("Difficulty requires fresh stage before frame0", kRaidAddress);
  return apply_at_load_boundary(world, level);
}

Status apply_at_load_boundary(world::World& world, std::uint32_t level) {
  // Normal changes nothing.
  if (level == kNormal) {
    // Even the level that changes nothing uses up the marker, so a later apply is refused.
    world.set_stage_start(std::nullopt);
    return {};
  }
  if (level != kEasy && level != kHard) return unported("Difficulty level outside easy, normal and hard", kRaidAddress);
  const Settings& s = level == kEasy ? kEasySettings : kHardSettings;
  // Work on a projection of the world.
  OV_ASSIGN(MemoriaJogo mem, world.project());
  OV_ASSIGN(const std::uint16_t n, mem.u16(memory_map::kSpotCount));
  if (n > kMaxEntries) return unported("Difficulty raid count exceeds original table", kRaidAddress);
  // Scale the period of every live raid; easy also picks the easiest group.
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t entry = memory_map::kSpots + kEntrySize * i;
    OV_ASSIGN(const std::uint16_t word, mem.get(entry, spot::kCell));
    OV_ASSIGN(const std::uint16_t period, mem.get(entry, spot::kPeriod));
    // These entries are passed over before the timer check, so their counter is never looked at.
    if (word == 0xFFFF || period == 0) continue;
    OV_ASSIGN(const std::uint32_t counter, mem.get(entry, spot::kLastRaid));
    if (counter != 0) return unported("Difficulty requires unstarted raid timers", kRaidTimerAddress);
    OV_TRY(mem.put(entry, spot::kPeriod, scale(period, s.divisor, s.shift)));
    if (level == kEasy) OV_TRY(easiest_group(mem, entry));
  }
  // The cave and ambush chances of the level.
  OV_TRY(mem.set_u32(memory_map::kCaveChanceHuman, s.cave_player));
  OV_TRY(mem.set_u32(memory_map::kCaveChanceComputer, s.cave_ai));
  OV_TRY(mem.set_u32(memory_map::kAmbushChance, s.ambush));
  OV_ASSIGN(const std::uint8_t o, mem.u8(memory_map::kLocalPlayer));
  if (o >= kPlayers) return unported("Difficulty local player outside resource table", kResourceAddress);
  // Scale the local player's three starting resources.
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    // Each player has 32 bytes and each kind 8, so player 1's kind 2 lies at offset 48. Kind 3 is
    // left unscaled.
    const std::uint32_t at = memory_map::kPlayerStock + 32u * o + 8u * kind;
    OV_ASSIGN(const std::uint16_t current, mem.u16(at));
    OV_ASSIGN(const std::uint16_t start, mem.u16(at + 2));
    OV_ASSIGN(const std::uint16_t word4, mem.u16(at + 4));
    OV_ASSIGN(const std::uint8_t byte6, mem.u8(at + 6));
    // A stock that has already moved is refused, since set_matiere overwrites the current and
    // starting amounts alike and zeroes the rest.
    if (current != start || word4 != 0 || byte6 != 0) {
      return unported("Difficulty requires initial resource balances", kResourceAddress);
    }
    OV_TRY(set_matiere(mem, Matiere{kind, o, scale(current, s.divisor, s.shift)}));
  }
  // The scaled image becomes the world.
  OV_TRY(world.replace_memory(std::move(mem)));
  world.set_stage_start(std::nullopt);
  return {};
}

Result<mission_entry::Continued> load_prepared(const world::World& world, ByteView expected_path, ByteView stage_bytes,
                                               ByteView monstre, const frame::FrameInput& input, std::uint32_t level) {
  OV_ASSIGN(mission_entry::Continued next,
            mission_entry::load_prepared(world, expected_path, stage_bytes, monstre, input));
  // If the level is refused, the caller gets the error instead of the new world; the world passed
  // in is const and is not scaled.
  OV_TRY(apply_at_load_boundary(next.first, level));
  return next;
}

Result<mission_entry::Continued> continue_victory(const world::World& world, ByteView next_path, ByteView stage_bytes,
                                                  ByteView monstre, const frame::FrameInput& input,
                                                  std::uint32_t level) {
  OV_ASSIGN(mission_entry::Continued next,
            mission_entry::continue_victory(world, next_path, stage_bytes, monstre, input));
  OV_TRY(apply_at_load_boundary(next.first, level));
  return next;
}

Status set_matiere(MemoriaJogo& mem, const Matiere& m) {
  if (m.player >= kPlayers || m.kind > 3)
    return unported("Difficulty local player outside resource table", kResourceAddress);
  const std::uint32_t at = memory_map::kPlayerStock + 32u * m.player + 8u * m.kind;
  OV_TRY(mem.set_u16(at, m.amount));
  OV_TRY(mem.set_u16(at + 2, m.amount));
  OV_TRY(mem.set_u16(at + 4, 0));
  return mem.set_u8(at + 6, 0);
}

}  // namespace ov_core::difficulty
