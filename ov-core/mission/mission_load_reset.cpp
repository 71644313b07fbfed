// The per-mission reset of MissionLoad: every table a mission fills is put
// back to its empty state before the stage is read.
#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"

namespace ov_core::mission_load {

namespace {

using memory::MemoriaJogo;

// --- Tables the reset touches, in its order ---------------------------------------------
constexpr std::uint32_t kFrameUnitCounts[2] = {0x4E1A38, 0x4E1A3A};  // u16
constexpr std::uint32_t kActionIcons = 0x4E2410;                     // 10 x {u32, u16}
constexpr std::uint32_t kActionIconCount = 10;
constexpr std::uint32_t kActionIconSize = 6;
constexpr std::uint32_t kActionIconRest = 76209;   // the entry {76209, 0}
constexpr std::uint32_t kEventPending = 0x4E05A2;  // u8
constexpr std::uint32_t kRandomSeed = 0x497164;
constexpr std::uint32_t kSightCounterMaps = 0x507D98;  // + 4p
constexpr std::uint32_t kLightMaps = 0x507D88;         // + 4p
constexpr std::uint32_t kDiscoveryMaps = 0x507D78;     // + 4p
constexpr std::uint8_t kUnlit = 0x1F;
constexpr std::uint32_t kMines = 0x509954;  // 20 x {u16 cell, u16 capacity}
constexpr std::uint32_t kMineCount = 20;
constexpr std::uint32_t kMinimapWidth = 0x496FE0;
constexpr std::uint32_t kMinimapHeight = 0x496FE2;
constexpr std::uint32_t kMinimapTerrain = 0x507D5C;
constexpr std::uint32_t kMinimapUnits = 0x507D60;
constexpr std::uint32_t kMinimapOverlay = 0x507D64;
constexpr std::uint32_t kSelectedStructures = 0x495BE0;  // 8 bytes
constexpr std::uint32_t kStructureCounts = 0x49A070;     // 88 bytes
constexpr std::uint32_t kStructureCountsSize = 88;
constexpr std::uint32_t kBagBlockTable = 0x4E19B8;  // u32: address of 4 u32 block addresses
constexpr std::uint32_t kBagsPerBlock = 26;
constexpr std::uint32_t kProjectileTablePtr = 0x5080F0;
constexpr std::uint32_t kProjectileCount = 100;
constexpr std::uint32_t kProjectileSize = 56;
constexpr std::uint32_t kProjectileActive = 2;
constexpr std::uint32_t kMessageRing = 0x507D54;  // read index, write index, full flag
constexpr std::uint32_t kMessageRingSize = 6;
constexpr std::uint32_t kMessageBoxes = 0x4E7754;
constexpr std::uint32_t kMessageBoxCount = 256;
constexpr std::uint32_t kMessageBoxSize = 518;
constexpr std::uint32_t kBalloons = 0x4E1A14;  // 8 bytes per player
constexpr std::uint32_t kBalloonSize = 8;

// One field of a structure record as the reset leaves it.
struct Field {
  std::uint32_t offset;
  std::uint8_t width;  // 1, 2 or 4
  std::uint32_t value;
};
constexpr Field kStructureReset[] = {
    {0, 1, 255},   {4, 1, 255},      {5, 1, 0},     {6, 2, 0},   {10, 2, 0},  {116, 1, 0}, {117, 1, 0},
    {118, 1, 0},   {120, 2, 0xFFFF}, {123, 1, 255}, {124, 2, 0}, {126, 2, 0}, {128, 2, 0}, {130, 2, 0},
    {132, 2, 200}, {134, 2, 0xFFFF}, {138, 1, 1},   {139, 1, 1}, {140, 4, 0}, {144, 1, 0},
};

Status write_field(MemoriaJogo& mem, std::uint32_t address, const Field& f) {
  switch (f.width) {
    case 1:
      return mem.set_u8(address, static_cast<std::uint8_t>(f.value));
    case 2:
      return mem.set_u16(address, static_cast<std::uint16_t>(f.value));
    default:
      return mem.set_u32(address, f.value);
  }
}

// Class, object and collision maps, one random draw per cell.
Status clear_terrain(MemoriaJogo& mem) {
  OV_ASSIGN(const std::uint32_t classes, mem.u32(kTerrainClassMapPtr));
  OV_ASSIGN(const std::uint32_t objects, mem.u32(kObjectMapPtr));
  OV_ASSIGN(const std::uint32_t collision, mem.u32(kCollisionMapPtr));
  OV_ASSIGN(std::uint32_t seed, mem.u32(kRandomSeed));
  Bytes object_bytes(kMapCells);
  for (std::uint32_t i = 0; i < kMapCells; ++i) {
    seed = mission_boot::random_step(seed);
    object_bytes[i] = static_cast<std::uint8_t>(seed & 3);
  }
  OV_TRY(fill(mem, classes, kMapCells, 0));
  OV_TRY(mem.write(objects, object_bytes));
  OV_TRY(fill(mem, collision, kMapCells, 0));
  return mem.set_u32(kRandomSeed, seed);
}

// Empties every occupied unit slot.
Status clear_units(MemoriaJogo& mem) {
  for (std::uint32_t i = 0; i < kUnitSlots; ++i) {
    OV_ASSIGN(const std::uint32_t u, unit_record(mem, i));
    OV_ASSIGN(const std::uint8_t state, mem.u8(u + kUnitState));
    if (state == 0) continue;
    OV_TRY(mem.set_u16(u + kUnitHitPoints, 0));
    OV_TRY(mem.set_u8(u + kUnitState, 0));
    OV_TRY(mem.set_u8(u + kUnitExperience, 0));
    OV_TRY(bag_reset(mem, u + kUnitBag));
  }
  return {};
}

}  // namespace

Status reset(MemoriaJogo& mem) {
  // The frame globals' unit counts.
  for (const std::uint32_t word : kFrameUnitCounts) OV_TRY(mem.set_u16(word, 0xFFFF));
  // Action icons back at rest; a changed one leaves an event pending.
  for (std::uint32_t k = 0; k < kActionIconCount; ++k) {
    const std::uint32_t entry = kActionIcons + kActionIconSize * k;
    OV_ASSIGN(const std::uint32_t icon, mem.u32(entry));
    OV_ASSIGN(const std::uint16_t value, mem.u16(entry + 4));
    if (icon != kActionIconRest || value != 0) OV_TRY(mem.set_u8(kEventPending, 1));
    OV_TRY(mem.set_u32(entry, kActionIconRest));
    OV_TRY(mem.set_u16(entry + 4, 0));
  }
  // Terrain class, object and collision maps.
  OV_TRY(clear_terrain(mem));
  // Sight maps of players 0 to 3.
  for (std::uint32_t p = 0; p < 4; ++p) {
    OV_ASSIGN(const std::uint32_t counters, mem.u32(kSightCounterMaps + 4 * p));
    OV_TRY(fill(mem, counters, kMapCells, 0));
    OV_ASSIGN(const std::uint32_t light, mem.u32(kLightMaps + 4 * p));
    OV_TRY(fill(mem, light, kMapCells, kUnlit));
    OV_ASSIGN(const std::uint32_t discovery, mem.u32(kDiscoveryMaps + 4 * p));
    OV_TRY(fill(mem, discovery, kMapCells, kUnlit));
  }
  // Mines.
  for (std::uint32_t k = 0; k < kMineCount; ++k) OV_TRY(mem.set_u16(kMines + 4 * k, 0));
  // Minimap layers.
  OV_ASSIGN(const std::uint16_t w, mem.u16(kMinimapWidth));
  OV_ASSIGN(const std::uint16_t h, mem.u16(kMinimapHeight));
  const std::uint32_t minimap = std::uint32_t{w} * h;
  OV_ASSIGN(const std::uint32_t terrain, mem.u32(kMinimapTerrain));
  OV_TRY(fill(mem, terrain, minimap, 2));
  OV_ASSIGN(const std::uint32_t units_layer, mem.u32(kMinimapUnits));
  OV_TRY(fill(mem, units_layer, minimap, 0));
  OV_ASSIGN(const std::uint32_t overlay, mem.u32(kMinimapOverlay));
  OV_TRY(fill(mem, overlay, minimap, 0));
  // No structure selected.
  OV_TRY(fill(mem, kSelectedStructures, 8, 0xFF));
  // Structure counts.
  OV_TRY(fill(mem, kStructureCounts, kStructureCountsSize, 0));
  // Structure slots.
  for (std::uint32_t s = 0; s < kStructureSlots; ++s) {
    for (const Field& f : kStructureReset) OV_TRY(write_field(mem, structure_record(s) + f.offset, f));
  }
  // The players' bag blocks.
  OV_ASSIGN(const std::uint32_t blocks, mem.u32(kBagBlockTable));
  for (std::uint32_t k = 0; k < 4; ++k) {
    OV_ASSIGN(const std::uint32_t block, mem.u32(blocks + 4 * k));
    for (std::uint32_t b = 0; b < kBagsPerBlock; ++b) OV_TRY(bag_reset(mem, block + kBagSize * b));
  }
  // Unit slots.
  OV_TRY(clear_units(mem));
  // Projectiles.
  OV_ASSIGN(const std::uint32_t projectiles, mem.u32(kProjectileTablePtr));
  for (std::uint32_t k = 0; k < kProjectileCount; ++k) {
    OV_TRY(mem.set_u8(projectiles + kProjectileSize * k + kProjectileActive, 0));
  }
  // Message box ring.
  OV_TRY(fill(mem, kMessageRing, kMessageRingSize, 0));
  for (std::uint32_t k = 0; k < kMessageBoxCount; ++k) OV_TRY(mem.set_u8(kMessageBoxes + kMessageBoxSize * k, 0));
  // Balloons of players 0 to 3.
  for (std::uint32_t p = 0; p < 4; ++p) {
    OV_TRY(fill(mem, kBalloons + kBalloonSize * p, 3, 0));
    OV_TRY(mem.set_u32(kBalloons + kBalloonSize * p + 4, 0xFFFFFFFF));
  }
  return {};
}

}  // namespace ov_core::mission_load
