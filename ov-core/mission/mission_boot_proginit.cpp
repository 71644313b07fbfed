// ProgInit and the start state of a mission, step by step in the legacy order.
#include <algorithm>

#include "data/mission_ini.hpp"
#include "data/rule_file.hpp"
#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "mission/type_tables.hpp"
#include "research/technology.hpp"
#include "services/events_host.hpp"
#include "state/bag_record.hpp"
#include "state/damage_list_record.hpp"
#include "state/memory_map.hpp"
#include "state/registers.hpp"
#include "state/research_records.hpp"
#include "state/unit_record.hpp"

namespace ov_core::mission_boot {

namespace {

using memory::MemoriaJogo;

// --- Legacy globals written at start-up ---------------------------------------
using memory_map::kBestUnits;
using memory_map::kGameMode;
using memory_map::kInventionCount;
using memory_map::kMissionNumber;
using memory_map::kStoredResearch;
using memory_map::kViewMargin;
constexpr std::uint32_t kBestUnitCount = 20;
constexpr std::uint32_t kTerrainLoadObstacle = 0x475302;

// Empties every unit slot whose state byte is set (all of them when
// the heap was filled with a non-zero byte).
Status reset_unit_slots(MemoriaJogo& mem) {
  for (std::uint32_t i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const std::uint32_t unit, memory_map::unit_record(mem, i));
    OV_ASSIGN(const std::uint8_t state, mem.get(unit, unit::kState));
    if (state == 0) continue;
    OV_TRY(mem.put(unit, unit::kHitPoints, 0));
    OV_TRY(mem.put(unit, unit::kState, 0));
    OV_TRY(mem.put(unit, unit::kExperience, 0));
    OV_TRY(memory_map::bag_reset(mem, unit::kBag.address(unit)));
  }
  return {};
}

}  // namespace

Result<MemoriaJogo> prog_init_inner(const LegacyFiles& files, const BootSettings& settings,
                                    const events_host::Input* events) {
  // The legacy image.
  OV_ASSIGN(MemoriaJogo mem, image(files.exe));
  // OSTVAR.INI.
  const mission_ini::MissionIni ini = mission_ini::MissionIni::parse(files.ini);
  // The start-up heap.
  Arena arena(settings.fill_byte);
  // The thread data and the random seeds.
  OV_TRY(mem.declare(memory_map::kThreadDataRegion, Bytes(kThreadDataSize, 0)));
  OV_TRY(mem.set_u32(memory_map::kThreadDataPointer, memory_map::kThreadDataRegion));
  OV_TRY(mem.set_u32(kThreadRandState, 1));
  OV_TRY(mem.set_u32(kThreadWord, settings.thread_word));
  OV_TRY(mem.set_u32(memory_map::kRandomSeed, 2));
  // The random permutation.
  const Permutation permutation = random_permutation();
  OV_TRY(mem.write(memory_map::kPermutation, ByteView(permutation.bytes, sizeof permutation.bytes)));
  OV_TRY(mem.set_u32(kThreadRandState, permutation.state));
  OV_TRY(mem.set_u8(memory_map::kPermutationIndex, 0));
  // The EVENTS host input.
  if (events != nullptr) OV_TRY(events->initialize(mem));
  // Spell types.
  OV_TRY(type_tables::spell_types(mem, ini));
  // Palette, shade, remap and player colour tables.
  OV_TRY(arena.slot(mem, memory_map::kGamePalette, 768));
  OV_TRY(arena.slot(mem, memory_map::kShadeTable, 256));
  for (const std::uint32_t slot : kRemapTables) OV_TRY(arena.slot(mem, slot, 256));
  for (const std::uint32_t slot : kPlayerColourTables) OV_TRY(arena.slot(mem, slot, 256));
  // Unit table, damage list table, route buffer table.
  OV_TRY(arena.slot(mem, memory_map::kUnitTablePtr, memory_map::kUnitSlots * unit::kSize));
  OV_ASSIGN(const std::uint32_t damage_lists, arena.slot(mem, memory_map::kDamageListPointers, 4 * kDamageListCount));
  OV_ASSIGN(const std::uint32_t route_buffers,
            arena.slot(mem, memory_map::kRouteBufferTable, 4 * memory_map::kUnitSlots));
  // The route buffers.
  for (std::uint32_t i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const std::uint32_t buffer, arena.alloc(mem, kRouteBufferSize));
    OV_TRY(mem.set_u32(route_buffers + 4 * i, buffer));
  }
  // The damage lists.
  for (std::uint32_t k = 0; k < kDamageListCount; ++k) {
    OV_ASSIGN(const std::uint32_t list, arena.alloc(mem, damage_list::kSize));
    OV_TRY(mem.set_u32(damage_lists + 4 * k, list));
  }
  // The per-player bag blocks.
  OV_ASSIGN(const std::uint32_t bag_blocks, arena.slot(mem, memory_map::kBagBlockTable, 16));
  for (std::uint32_t p = 0; p < 4; ++p) {
    OV_ASSIGN(const std::uint32_t block, arena.alloc(mem, kBagBlockSize));
    OV_TRY(mem.set_u32(bag_blocks + 4 * p, block));
    for (std::uint32_t b = 0; b < kBagsPerBlock; ++b) {
      OV_TRY(memory_map::bag_reset(mem, block + bag::kSize * b));
    }
  }
  // Unit types.
  OV_TRY(type_tables::unit_types(mem, ini));
  // Unit slots.
  OV_TRY(reset_unit_slots(mem));
  // Structures.
  OV_TRY(structures(mem));
  // Structure types.
  OV_TRY(type_tables::structure_types(mem, ini));
  // Terrain layers, obstacle table and sight maps.
  OV_TRY(arena.slot(mem, memory_map::kClassMap, kMapLayerSize));
  OV_TRY(arena.slot(mem, memory_map::kTerrainWords, 2 * kMapLayerSize));
  OV_TRY(arena.slot(mem, memory_map::kCollisionMap, kMapLayerSize));
  OV_TRY(arena.slot(mem, memory_map::kObjectMap, kMapLayerSize));
  OV_TRY(arena.slot(mem, memory_map::kObstacleTablePtr, kObstacleTableSize));
  for (std::uint32_t p = 0; p < 4; ++p) {
    OV_TRY(arena.slot(mem, memory_map::kSightCounters + 4 * p, kMapLayerSize));
    OV_TRY(arena.slot(mem, memory_map::kLightMaps + 4 * p, kMapLayerSize));
    OV_TRY(arena.slot(mem, memory_map::kDiscoveryMaps + 4 * p, kMapLayerSize));
  }
  // Terrain.
  OV_TRY(init_terrain(mem));
  // The player records.
  OV_TRY(arena.slot(mem, memory_map::kPlayerRecordsCurrent, kPlayerRecordsSize));
  OV_TRY(arena.slot(mem, memory_map::kPlayerRecordsStored, kPlayerRecordsSize));
  // The minimap-sized blocks.
  OV_ASSIGN(const std::uint16_t w, mem.u16(memory_map::kMinimapWidth));
  OV_ASSIGN(const std::uint16_t h, mem.u16(memory_map::kMinimapHeight));
  const std::uint32_t minimap = std::uint32_t{w} * h;
  constexpr std::uint8_t kMinimapFills[3] = {2, 0, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    OV_ASSIGN(const std::uint32_t block, arena.slot(mem, kMinimapBlocks[i], minimap));
    OV_TRY(memory_map::fill(mem, block, minimap, kMinimapFills[i]));
  }
  // Unit map and second path block.
  OV_TRY(arena.slot(mem, memory_map::kUnitMap, 2 * kMapLayerSize));
  OV_TRY(arena.slot(mem, memory_map::kSecondPathBlock, kMapLayerSize));
  // The computer players' rules.
  OV_TRY(rule_file::load(mem, files.rul, files.sbl));
  // AI tuning.
  OV_TRY(type_tables::ai_tables(mem, settings.ai_seed));
  // The projectile table.
  OV_TRY(arena.slot(mem, memory_map::kProjectileTable, kProjectileTableSize));
  // Per-player counters.
  for (std::uint32_t p = 0; p < 4; ++p) {
    const std::uint32_t counters = kStoredResearch + 16 * p;
    OV_TRY(memory_map::fill(mem, counters, 5, 0));
    OV_TRY(mem.put(counters, player_research::kProgressLow, 0));
    OV_TRY(mem.put(counters, player_research::kProgressHigh, 0));
    OV_TRY(mem.set_u8(kInventionCount + p, 0));
  }
  // Technology reset.
  OV_TRY(technology::reset_bonuses(mem, state::Registers{}));
  // Inventions.
  OV_TRY(type_tables::invention_types(mem, ini));
  // Players.
  OV_TRY(players(mem));
  // The terrain obstacle table.
  if (files.tableau_col.size() < kObstacleTableSize) return unported("TerrainLoadObstacle asset", kTerrainLoadObstacle);
  OV_ASSIGN(const std::uint32_t obstacles, mem.u32(memory_map::kObstacleTablePtr));
  OV_TRY(mem.write(obstacles, files.tableau_col.first(kObstacleTableSize)));
  // Minimap colours per tile.
  OV_TRY(mem.write(memory_map::kTileColours,
                   files.couleur_map.first(std::min<std::size_t>(files.couleur_map.size(), 702))));
  // The palette.
  OV_TRY(palette(mem, files.platgame_pie));
  // Start in the introduction mode.
  OV_TRY(mem.set_u8(kViewMargin, 0));
  OV_TRY(mem.set_u8(kGameMode, 1));
  return mem;
}

Result<MemoriaJogo> prog_init(const LegacyFiles& files, const BootSettings& settings) {
  return prog_init_inner(files, settings, nullptr);
}

Result<MemoriaJogo> prog_init_with_events(const LegacyFiles& files, const BootSettings& settings,
                                          const events_host::Input& events) {
  OV_TRY(events.validate());
  return prog_init_inner(files, settings, &events);
}

Result<MemoriaJogo> startup_inner(const LegacyFiles& files, const BootSettings& settings,
                                  const events_host::Input* events) {
  OV_ASSIGN(MemoriaJogo mem, prog_init_inner(files, settings, events));
  // Mission 1, in play mode.
  OV_TRY(mem.set_u8(kGameMode, 0));
  OV_TRY(mem.set_u8(kMissionNumber, 1));
  // Every best-unit slot empty.
  for (std::uint32_t i = 0; i < kBestUnitCount; ++i) OV_TRY(mem.set_u16(kBestUnits + 2 * i, 0x00FF));
  // Research for the first mission.
  OV_TRY(technology::recalculate(mem, state::Registers{}));
  // The first load frame's raindrops and flags.
  OV_TRY(prepare_load_frame(mem));
  return mem;
}

Result<MemoriaJogo> startup(const LegacyFiles& files, const BootSettings& settings) {
  return startup_inner(files, settings, nullptr);
}

Result<MemoriaJogo> startup_with_events(const LegacyFiles& files, const BootSettings& settings,
                                        const events_host::Input& events) {
  OV_TRY(events.validate());
  return startup_inner(files, settings, &events);
}

}  // namespace ov_core::mission_boot
