// The per-mission reset of MissionLoad: every table a mission fills is put
// back to its empty state before the stage is read.
#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "state/bag_record.hpp"
#include "state/balloon_record.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/projectile_record.hpp"
#include "state/record_field.hpp"
#include "state/screen_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::mission_load {

using memory_map::bag_reset;
using memory_map::fill;
using memory_map::unit_record;

namespace {

using memory::MemoriaJogo;

// --- Tables the reset touches, in its order ---------------------------------------------
constexpr std::uint32_t kFrameUnitCounts[2] = {memory_map::kOtherLiving, memory_map::kLocalLivingUnits};  // u16
using memory_map::kActionIcons;
constexpr std::uint32_t kActionIconCount = 10;
// Serves both as the value an entry is compared with and as the value written back.
constexpr std::uint32_t kActionIconRest = 76209;  // the entry {76209, 0}
using memory_map::kDiscoveryMaps;
using memory_map::kEventPending;
using memory_map::kLightMaps;
using memory_map::kRandomSeed;
using memory_map::kSightCounters;
constexpr std::uint8_t kUnlit = 0x1F;
using memory_map::kMines;
// Entries lie 4 bytes apart, and the reset clears only the first u16 of each.
constexpr std::uint32_t kMineCount = 20;
using memory_map::kMinimapHeight;
using memory_map::kMinimapOverlay;
using memory_map::kMinimapTerrain;
using memory_map::kMinimapUnits;
using memory_map::kMinimapWidth;
using memory_map::kSelectedStructures;
using memory_map::kStructureHeader;
constexpr std::uint32_t kStructureCountsSize = 88;
using memory_map::kBagBlockTable;
// With four blocks, 4 x 26 = 104 bags are reset.
constexpr std::uint32_t kBagsPerBlock = 26;
using memory_map::kMessageRead;
using memory_map::kProjectileTable;
constexpr std::uint32_t kMessageRingSize = 6;
using memory_map::kMessageBoxes;
constexpr std::uint32_t kMessageBoxCount = 256;
using memory_map::kBalloons;

// One field of a structure record as the reset leaves it.
struct Field {
  record::AnyField field;
  std::uint32_t value;
};
// The reset writes this whole table to every structure slot, so a further field needs only a new
// row here. Fields without a row keep their old values through this step.
constexpr Field kStructureReset[] = {
    {structure::kByte0, 255},        {structure::kOwner, 255},         {structure::kStatus, 0},
    {structure::kDamage, 0},         {structure::kProgress, 0},        {structure::kClaim, 0},
    {structure::kDoorDirection, 0},  {structure::kDoorFrame, 0},       {structure::kDeliveries, 0xFFFF},
    {structure::kOrderType, 255},    {structure::kOrderParameter, 0},  {structure::kOrderPhase, 0},
    {structure::kFlightDx, 0},       {structure::kFlightDy, 0},        {structure::kRuinPoints, 200},
    {structure::kOrderUnit, 0xFFFF}, {structure::kTurretDirection, 1}, {structure::kTurretWanted, 1},
    {structure::kOrderProgress, 0},  {structure::kDismantleStart, 0},
};

// Class, object and collision maps, one random draw per cell.
Status clear_terrain(MemoriaJogo& mem) {
  // The image holds the addresses of the three maps, so these pointers must be set before a reset
  // can run.
  OV_ASSIGN(const std::uint32_t classes, mem.u32(memory_map::kClassMap));
  OV_ASSIGN(const std::uint32_t objects, mem.u32(memory_map::kObjectMap));
  OV_ASSIGN(const std::uint32_t collision, mem.u32(memory_map::kCollisionMap));
  OV_ASSIGN(std::uint32_t seed, mem.u32(kRandomSeed));
  // The draws are collected here and written in one go, after the class map is cleared.
  Bytes object_bytes(kMapCells);
  for (std::uint32_t i = 0; i < kMapCells; ++i) {
    seed = mission_boot::random_step(seed);
    // Keeps the two low bits, so each cell gets 0 to 3: a seed ending in binary 110 gives 2.
    object_bytes[i] = static_cast<std::uint8_t>(seed & 3);
  }
  OV_TRY(fill(mem, classes, kMapCells, 0));
  OV_TRY(mem.write(objects, object_bytes));
  OV_TRY(fill(mem, collision, kMapCells, 0));
  // Stores the seed after exactly 65536 steps, so later draws continue the sequence. If a map
  // write fails first, the stored seed stays as it was.
  return mem.set_u32(kRandomSeed, seed);
}

// Empties every occupied unit slot.
Status clear_units(MemoriaJogo& mem) {
  for (std::uint32_t i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const std::uint32_t u, unit_record(mem, i));
    OV_ASSIGN(const std::uint8_t state, mem.get(u, unit::kState));
    // A slot whose state is already 0 is skipped whole, so its hit points, experience and bag are
    // not touched.
    if (state == 0) continue;
    OV_TRY(mem.put(u, unit::kHitPoints, 0));
    OV_TRY(mem.put(u, unit::kState, 0));
    OV_TRY(mem.put(u, unit::kExperience, 0));
    // The bag is embedded in the unit record, so its address is the record's plus the field
    // offset.
    OV_TRY(bag_reset(mem, u + unit::kBag.offset));
  }
  return {};
}

}  // namespace

// Works through the tables one after another and stops at the first error, which leaves the image
// partly reset. It needs the map, minimap, bag and projectile pointers in place, because it clears
// what they point to and does not set them. It also advances the random seed through
// clear_terrain, so running it twice gives a different object map.
Status reset(MemoriaJogo& mem) {
  // The frame globals' unit counts.
  for (const std::uint32_t word : kFrameUnitCounts) OV_TRY(mem.set_u16(word, 0xFFFF));
  // Action icons back at rest; a changed one leaves an event pending.
  for (std::uint32_t k = 0; k < kActionIconCount; ++k) {
    const std::uint32_t entry = kActionIcons + action_icon::kSize * k;
    OV_ASSIGN(const std::uint32_t icon, mem.get(entry, action_icon::kSpriteAndKind));
    OV_ASSIGN(const std::uint16_t value, mem.get(entry, action_icon::kValue));
    // The comparison must come before the two writes below, which erase the difference. The flag
    // is only raised here; an entry already at rest leaves it alone.
    if (icon != kActionIconRest || value != 0) OV_TRY(mem.set_u8(kEventPending, 1));
    OV_TRY(mem.put(entry, action_icon::kSpriteAndKind, kActionIconRest));
    OV_TRY(mem.put(entry, action_icon::kValue, 0));
  }
  // Terrain class, object and collision maps.
  OV_TRY(clear_terrain(mem));
  // Sight maps of players 0 to 3.
  for (std::uint32_t p = 0; p < 4; ++p) {
    // Each table holds one map address per player, 4 bytes apart, so player 2's is at + 8.
    // Counters go to 0, while the light and discovery maps take the unlit value.
    OV_ASSIGN(const std::uint32_t counters, mem.u32(kSightCounters + 4 * p));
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
  // Widening one factor keeps the product unsigned: two u16 values would multiply as signed int,
  // and 65535 x 65535 would overflow it.
  const std::uint32_t minimap = std::uint32_t{w} * h;
  OV_ASSIGN(const std::uint32_t terrain, mem.u32(kMinimapTerrain));
  // The terrain layer rests at 2, unlike the other two layers, which are cleared to 0.
  OV_TRY(fill(mem, terrain, minimap, 2));
  OV_ASSIGN(const std::uint32_t units_layer, mem.u32(kMinimapUnits));
  OV_TRY(fill(mem, units_layer, minimap, 0));
  OV_ASSIGN(const std::uint32_t overlay, mem.u32(kMinimapOverlay));
  OV_TRY(fill(mem, overlay, minimap, 0));
  // No structure selected.
  OV_TRY(fill(mem, kSelectedStructures, 8, 0xFF));
  // Structure counts.
  OV_TRY(fill(mem, kStructureHeader, kStructureCountsSize, 0));
  // Structure slots.
  for (std::uint32_t s = 0; s < memory_map::kStructureSlots; ++s) {
    OV_ASSIGN(const std::uint32_t record, memory_map::structure_record(s));
    for (const Field& f : kStructureReset) OV_TRY(mem.put_any(record, f.field, f.value));
  }
  // The players' bag blocks.
  OV_ASSIGN(const std::uint32_t blocks, mem.u32(kBagBlockTable));
  for (std::uint32_t k = 0; k < 4; ++k) {
    // Two steps lead to a bag: the table's address is read from the image, then each player's
    // block address from that table.
    OV_ASSIGN(const std::uint32_t block, mem.u32(blocks + 4 * k));
    for (std::uint32_t b = 0; b < kBagsPerBlock; ++b) OV_TRY(bag_reset(mem, block + bag::kSize * b));
  }
  // Unit slots.
  OV_TRY(clear_units(mem));
  // Projectiles.
  OV_ASSIGN(const std::uint32_t projectiles, mem.u32(kProjectileTable));
  for (std::uint32_t k = 0; k < projectile::kSlots; ++k) {
    // Only the active field is cleared; the rest of the projectile record keeps its old contents.
    OV_TRY(mem.put(projectiles + projectile::kSize * k, projectile::kActive, 0));
  }
  // Message box ring.
  OV_TRY(fill(mem, kMessageRead, kMessageRingSize, 0));
  // One byte at the start of each record is cleared, and the other bytes stay.
  for (std::uint32_t k = 0; k < kMessageBoxCount; ++k) OV_TRY(mem.set_u8(kMessageBoxes + message_box::kSize * k, 0));
  // Balloons of players 0 to 3.
  for (std::uint32_t p = 0; p < 4; ++p) {
    // Clears bytes 0 to 2 and sets the u32 at + 4 to all ones; byte 3 is left as it was.
    OV_TRY(fill(mem, kBalloons + balloon::kSize * p, 3, 0));
    OV_TRY(mem.set_u32(kBalloons + balloon::kSize * p + 4, 0xFFFFFFFF));
  }
  return {};
}

}  // namespace ov_core::mission_load
