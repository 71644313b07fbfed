// ProgInit and the start state of a mission, step by step in the legacy order.
#include <algorithm>

#include "mission/mission_boot.hpp"
#include "data/mission_boot_rules.hpp"
#include "data/mission_ini.hpp"
#include "mission/mission_load.hpp"
#include "mission/mission_startup.hpp"
#include "frontend/events_host.hpp"
#include "state/registers.hpp"
#include "research/chain_technology.hpp"

namespace ov_core::mission_boot {

namespace {

using memory::MemoriaJogo;

// --- Unit records ---------------------------------------------------------------
constexpr std::uint32_t kUnitState = 2;
constexpr std::uint32_t kUnitBag = 10;
constexpr std::uint32_t kUnitWord154 = 154;
constexpr std::uint32_t kUnitByte175 = 175;

// --- Legacy globals written at start-up ---------------------------------------
constexpr std::uint32_t kPlayerCounters = 0x508134;  // + 16p: five bytes, then two u32
constexpr std::uint32_t kPlayerFlag = 0x50871C;      // + p
constexpr std::uint32_t kByte508F90 = 0x508F90;
constexpr std::uint32_t kGameMode = 0x4E2F78;
constexpr std::uint32_t kMissionNumber = 0x496FE4;
constexpr std::uint32_t kBestUnits = 0x4E19EC;  // 20 u16
constexpr std::uint32_t kBestUnitCount = 20;
constexpr std::uint32_t kTerrainLoadObstacle = 0x475302;

// Empties every unit slot whose state byte is set (all of them when
// the heap was filled with a non-zero byte).
Status reset_unit_slots(MemoriaJogo& mem) {
  OV_ASSIGN(const std::uint32_t table, mem.u32(kUnitTable));
  for (std::uint32_t i = 0; i < kUnitCount; ++i) {
    const std::uint32_t unit = table + kUnitRecordSize * i;
    OV_ASSIGN(const std::uint8_t state, mem.u8(unit + kUnitState));
    if (state == 0) continue;
    OV_TRY(mem.set_u16(unit + kUnitWord154, 0));
    OV_TRY(mem.set_u8(unit + kUnitState, 0));
    OV_TRY(mem.set_u8(unit + kUnitByte175, 0));
    OV_TRY(mission_load::bag_reset(mem, unit + kUnitBag));
  }
  return {};
}

// Calls a technology routine by name with eight zero registers; only an error
// matters.
Status technology(MemoriaJogo& mem, std::string_view routine) {
  chain_technology::Technology tech;
  OV_TRY(tech.entry(mem, routine, state::Registers{}));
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
  OV_TRY(mem.declare(kThreadData, Bytes(kThreadDataSize, 0)));
  OV_TRY(mem.set_u32(kThreadDataPointer, kThreadData));
  OV_TRY(mem.set_u32(kThreadRandState, 1));
  OV_TRY(mem.set_u32(kThreadWord, settings.thread_word));
  OV_TRY(mem.set_u32(kRandomSeed, 2));
  // The random permutation.
  const Permutation permutation = random_permutation();
  OV_TRY(mem.write(kPermutation, ByteView(permutation.bytes, sizeof permutation.bytes)));
  OV_TRY(mem.set_u32(kThreadRandState, permutation.state));
  OV_TRY(mem.set_u8(kPermutationIndex, 0));
  // The EVENTS host input.
  if (events != nullptr) OV_TRY(events->initialize(mem));
  // Spell types.
  OV_TRY(mission_startup::spell_types(mem, ini));
  // Palette, shade, remap and player colour tables.
  OV_TRY(arena.slot(mem, kGamePalette, 768));
  OV_TRY(arena.slot(mem, kShadeTable, 256));
  for (const std::uint32_t slot : kRemapTables) OV_TRY(arena.slot(mem, slot, 256));
  for (const std::uint32_t slot : kPlayerColourTables) OV_TRY(arena.slot(mem, slot, 256));
  // Unit table, damage list table, route buffer table.
  OV_TRY(arena.slot(mem, kUnitTable, kUnitCount * kUnitRecordSize));
  OV_ASSIGN(const std::uint32_t damage_lists, arena.slot(mem, kDamageListTable, 4 * kDamageListCount));
  OV_ASSIGN(const std::uint32_t route_buffers, arena.slot(mem, kRouteBufferTable, 4 * kUnitCount));
  // The route buffers.
  for (std::uint32_t i = 0; i < kUnitCount; ++i) {
    OV_ASSIGN(const std::uint32_t buffer, arena.alloc(mem, kRouteBufferSize));
    OV_TRY(mem.set_u32(route_buffers + 4 * i, buffer));
  }
  // The damage lists.
  for (std::uint32_t k = 0; k < kDamageListCount; ++k) {
    OV_ASSIGN(const std::uint32_t list, arena.alloc(mem, kDamageListSize));
    OV_TRY(mem.set_u32(damage_lists + 4 * k, list));
  }
  // The per-player bag blocks.
  OV_ASSIGN(const std::uint32_t bag_blocks, arena.slot(mem, kBagBlockTable, 16));
  for (std::uint32_t p = 0; p < 4; ++p) {
    OV_ASSIGN(const std::uint32_t block, arena.alloc(mem, kBagBlockSize));
    OV_TRY(mem.set_u32(bag_blocks + 4 * p, block));
    for (std::uint32_t b = 0; b < kBagsPerBlock; ++b) {
      OV_TRY(mission_load::bag_reset(mem, block + mission_load::kBagSize * b));
    }
  }
  // Unit types.
  OV_TRY(mission_startup::unit_types(mem, ini));
  // Unit slots.
  OV_TRY(reset_unit_slots(mem));
  // Structures.
  OV_TRY(structures(mem));
  // Structure types.
  OV_TRY(mission_startup::structure_types(mem, ini));
  // Terrain layers, obstacle table and sight maps.
  OV_TRY(arena.slot(mem, kTerrainClassMap, kMapLayerSize));
  OV_TRY(arena.slot(mem, kTileLayer, 2 * kMapLayerSize));
  OV_TRY(arena.slot(mem, kCollisionMap, kMapLayerSize));
  OV_TRY(arena.slot(mem, kObjectMap, kMapLayerSize));
  OV_TRY(arena.slot(mem, kObstacleTable, kObstacleTableSize));
  for (std::uint32_t p = 0; p < 4; ++p) {
    OV_TRY(arena.slot(mem, kSightCounterMaps + 4 * p, kMapLayerSize));
    OV_TRY(arena.slot(mem, kLightMaps + 4 * p, kMapLayerSize));
    OV_TRY(arena.slot(mem, kDiscoveryMaps + 4 * p, kMapLayerSize));
  }
  // Terrain.
  OV_TRY(init_terrain(mem));
  // The player records.
  OV_TRY(arena.slot(mem, kPlayerRecordsCurrent, kPlayerRecordsSize));
  OV_TRY(arena.slot(mem, kPlayerRecordsStored, kPlayerRecordsSize));
  // The minimap-sized blocks.
  OV_ASSIGN(const std::uint16_t w, mem.u16(kMinimapWidth));
  OV_ASSIGN(const std::uint16_t h, mem.u16(kMinimapHeight));
  const std::uint32_t minimap = std::uint32_t{w} * h;
  constexpr std::uint8_t kMinimapFills[3] = {2, 0, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    OV_ASSIGN(const std::uint32_t block, arena.slot(mem, kMinimapBlocks[i], minimap));
    OV_TRY(mission_load::fill(mem, block, minimap, kMinimapFills[i]));
  }
  // Unit map and second path block.
  OV_TRY(arena.slot(mem, kUnitMap, 2 * kMapLayerSize));
  OV_TRY(arena.slot(mem, kSecondPathBlock, kMapLayerSize));
  // The computer players' rules.
  OV_TRY(ai_rules(mem, files.rul, files.sbl));
  // AI tuning.
  OV_TRY(mission_startup::ai_tables(mem, settings.ai_seed));
  // The projectile table.
  OV_TRY(arena.slot(mem, kProjectileTable, kProjectileTableSize));
  // Per-player counters.
  for (std::uint32_t p = 0; p < 4; ++p) {
    const std::uint32_t counters = kPlayerCounters + 16 * p;
    OV_TRY(mission_load::fill(mem, counters, 5, 0));
    OV_TRY(mem.set_u32(counters + 8, 0));
    OV_TRY(mem.set_u32(counters + 12, 0));
    OV_TRY(mem.set_u8(kPlayerFlag + p, 0));
  }
  // Technology reset.
  OV_TRY(technology(mem, "BonusReset"));
  // Inventions.
  OV_TRY(mission_startup::invention_types(mem, ini));
  // Players.
  OV_TRY(players(mem));
  // The terrain obstacle table.
  if (files.tableau_col.size() < kObstacleTableSize) return unported("TerrainLoadObstacle asset", kTerrainLoadObstacle);
  OV_ASSIGN(const std::uint32_t obstacles, mem.u32(kObstacleTable));
  OV_TRY(mem.write(obstacles, files.tableau_col.first(kObstacleTableSize)));
  // Minimap colours per tile.
  OV_TRY(mem.write(kTileColours, files.couleur_map.first(std::min<std::size_t>(files.couleur_map.size(), 702))));
  // The palette.
  OV_TRY(palette(mem, files.platgame_pie));
  // Start in the introduction mode.
  OV_TRY(mem.set_u8(kByte508F90, 0));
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
  OV_TRY(technology(mem, "RechercheCalculNew"));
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
