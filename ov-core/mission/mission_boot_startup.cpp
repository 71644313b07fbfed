// The start-up steps that reset the palette tables, the players, the
// structure table and the terrain layers.
#include <array>

#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "render/palette_tables.hpp"
#include "state/bag_record.hpp"
#include "state/cave_counters_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/record_field.hpp"
#include "state/structure_record.hpp"

namespace ov_core::mission_boot {

namespace {

using memory::MemoriaJogo;

// --- PLATGAME.PIE -----------------------------------------------------------------
constexpr std::size_t kPieSignatureSize = 3;
// An offset, not a count: the two-byte colour count sits in bytes 7 and 8.
constexpr std::size_t kPieColourCount = 7;
// The colours follow at byte 9, three bytes each, so the file must hold at least 9 + 768 = 777
// bytes.
constexpr std::size_t kPieColours = 9;
constexpr std::uint16_t kPieColoursExpected = 256;
constexpr std::uint32_t kLoadPalette = 0x4798E9;

// --- Palette tables -----------------------------------------------------------------
constexpr std::uint32_t kLightingFactor = 60;
// Slightly above 0.6 * 2^19 = 314572.8, so that whole results survive the truncating shift: 100 *
// 314580 >> 19 is 60, while 314572 would give 59.
constexpr std::uint32_t kShadeScale = 314580;  // about 60 % in 19-bit fixed point
// Three runs of eight bytes, end to end. Index t here feeds table t + 1, because table 0 has no
// source and stays an identity.
constexpr std::uint32_t kPlayerColourSources[3] = {memory_map::kColourSources, memory_map::kColourSources + 8,
                                                   memory_map::kColourSources + 16};  // tables 1 to 3
constexpr std::uint8_t kNeutralPlayerColour = 47;                                     // entries 160..167 of table 4
constexpr std::uint32_t kPlayerColourFirst = 160;
using memory_map::kFirstPlayerColours;
// Colour constants, written in this order.
constexpr std::pair<std::uint32_t, std::uint8_t> kColourConstants[] = {
    {0x4E24E4, 3}, {0x4E24E5, 3}, {0x4E24E6, 0},  {0x4E24E7, 5}, {0x4E24E8, 7},
    {0x4E24E9, 0}, {0x4E24EA, 8}, {0x4E24EB, 15}, {0x4E24EC, 0}, {0x4E24E1, 3},
};

// --- Players ------------------------------------------------------------------------
using memory_map::kAllianceContact;
using memory_map::kByte508040;
using memory_map::kLocalPlayer;

// --- Structures -----------------------------------------------------------------------
using memory_map::kStructureHeader;
constexpr std::uint32_t kStructureHeaderSize = 88;
using memory_map::kStructureSlots;
using memory_map::kStructureTable;
using memory_map::kTechnologyBags;
constexpr std::uint32_t kStructureBagsPerPlayer = 22;
// Bags are laid out player by player, so player 1's first bag follows directly after player 0's
// twenty-second.
constexpr std::uint32_t kStructureBagStride = kStructureBagsPerPlayer * bag::kSize;
using memory_map::kPlayerBuildCounters;
constexpr std::uint32_t kPlayerBytes[4] = {memory_map::kPlayerBytes4DFB48, memory_map::kType18Counts,
                                           memory_map::kCannotPay, memory_map::kHealingUnpaid};  // + p
using memory_map::kRepairCostMarks;

// One field of a structure record written at start-up.
struct Field {
  record::AnyField field;
  std::uint32_t value;
};
// In the legacy order.
constexpr Field kStructureFields[] = {
    {structure::kStatus, 0},           {structure::kDismantleStart, 1},
    {structure::kByte0, 255},          {structure::kClaim, 0},
    {structure::kDoorDirection, 0},    {structure::kDoorFrame, 0},
    {structure::kOrderType, 255},      {structure::kRepairFlag, 0},
    {structure::kProgressionState, 0}, {structure::kTurretDirection, 1},
    {structure::kTurretWanted, 1},     {structure::kOwner, 255},
    {structure::kType, 255},           {structure::kProgress, 0},
    {structure::kDeliveries, 0xFFFF},  {structure::kOrderUnit, 0xFFFF},
    {structure::kAtDoor, 0xFFFF},      {structure::kDamage, 0},
    {structure::kFlightDy, 0},         {structure::kOrderParameter, 0},
    {structure::kFlightDx, 0},         {structure::kOrderPhase, 0},
    {structure::kWord196, 0},          {structure::kWord198, 0},
    {structure::kWord194, 0},          {structure::kRuinPoints, 200},
    {structure::kWord200, 0xFFFF},     {structure::kCell, 0xFFFF},
    {structure::kSound, 0xFFFFFFFF},   {structure::kOrderProgress, 0},
    {structure::kProgressionSteps, 0}, {structure::kLitAll, 0},
};

// --- Terrain ----------------------------------------------------------------------------
// The fixed fills of the terrain step, in order.
constexpr std::pair<std::uint32_t, std::uint8_t> kTerrainFills[] = {
    {memory_map::kClassMap, 0},        {memory_map::kCollisionMap, 0},        {memory_map::kSightCounters, 0},
    {memory_map::kLightMaps, 31},      {memory_map::kDiscoveryMaps, 31},      {memory_map::kSightCounters + 4, 0},
    {memory_map::kLightMaps + 4, 31},  {memory_map::kDiscoveryMaps + 4, 31},  {memory_map::kSightCounters + 8, 0},
    {memory_map::kLightMaps + 8, 31},  {memory_map::kDiscoveryMaps + 8, 31},  {memory_map::kSightCounters + 12, 0},
    {memory_map::kLightMaps + 12, 31}, {memory_map::kDiscoveryMaps + 12, 31},
};
using memory_map::kMines;
// Entries are four bytes apart, and init_terrain clears only the first two bytes of each.
constexpr std::uint32_t kMineCount = 20;

// The index of the palette colour nearest to (r, g, b) over all 256 entries.
std::uint8_t nearest_colour(const Bytes& palette, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  std::size_t best = 0;
  // Larger than any possible distance, which is at most 3 * 255 * 255 = 195075, so entry 0 is
  // always taken first.
  std::uint32_t best_distance = 0xFFFFFFFFu;
  for (std::size_t n = 0; n < 256; ++n) {
    // The difference may wrap below zero, but its square is still right modulo 2^32: 3 - 5 wraps
    // to 2^32 - 2, whose square is 4.
    const auto sq = [](std::uint32_t x, std::uint32_t y) { return (x - y) * (x - y); };
    const std::uint32_t d = sq(palette[3 * n], r) + sq(palette[3 * n + 1], g) + sq(palette[3 * n + 2], b);
    // Strictly less, so the lowest index wins when two entries are equally near.
    if (d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

// Every check on the file comes before the first write, so a refused file leaves memory untouched.
// The palette is built first because the shade table is matched against it, and the player tables
// are filled before their first colours are read back. A file that is too short and one with
// unexpected contents give different errors. Bytes after the 777th are ignored.
Status palette(MemoriaJogo& mem, ByteView pie) {
  // The header.
  if (pie.size() < kPieSignatureSize) return fail(EngineError::incomplete_field(0));
  if (pie[0] != 'P' || pie[1] != 'i' || pie[2] != 'e') return unported("LoadPalette PIE", kLoadPalette);
  // The count takes bytes 7 and 8, so at least nine bytes must be there before it is read.
  if (pie.size() <= kPieColourCount + 1) return fail(EngineError::incomplete_field(kPieColourCount));
  if (le::u16_at(pie.data() + kPieColourCount) != kPieColoursExpected) {
    return unported("LoadPalette PIE", kLoadPalette);
  }
  if (pie.size() < kPieColours + 768) return fail(EngineError::incomplete_field(kPieColours));

  // The game palette.
  Bytes game(768);
  // Multiplying by four stretches a component of 0 to 63 to 0 to 252; the cast drops the upper
  // bits of anything larger.
  for (std::size_t j = 0; j < 768; ++j) game[j] = static_cast<std::uint8_t>(pie[kPieColours + j] << 2);
  // Entry 0 becomes black whatever the file holds. This must precede the shade search, which then
  // maps 0 to itself.
  game[0] = game[1] = game[2] = 0;
  OV_ASSIGN(const std::uint32_t palette_at, mem.u32(memory_map::kGamePalette));
  OV_TRY(mem.write(palette_at, game));

  // The shade table.
  Bytes shade(256);
  for (std::uint32_t z = 0; z < 256; ++z) {
    if (z >= 5 && z <= 7) {
      // Entries 5, 6 and 7 give 223, 222 and 221.
      shade[z] = static_cast<std::uint8_t>(228 - z);
    } else if (z >= 8 && z <= 15) {
      shade[z] = 167;
    } else {
      const auto scale = [](std::uint32_t c) { return (c * kShadeScale) >> 19; };
      shade[z] = nearest_colour(game, scale(game[3 * z]), scale(game[3 * z + 1]), scale(game[3 * z + 2]));
    }
  }
  OV_ASSIGN(const std::uint32_t shade_at, mem.u32(memory_map::kShadeTable));
  OV_TRY(mem.write(shade_at, shade));

  // The four colour remap tables.
  OV_TRY(palette_tables::prog_init_tables(mem, kLightingFactor));

  // The player colour tables start as identities.
  Bytes identity(256);
  for (std::size_t i = 0; i < 256; ++i) identity[i] = static_cast<std::uint8_t>(i);
  std::array<std::uint32_t, 5> tables{};
  for (std::size_t t = 0; t < tables.size(); ++t) {
    OV_ASSIGN(tables[t], mem.u32(kPlayerColourTables[t]));
    OV_TRY(mem.write(tables[t], identity));
  }

  // Entries 160 to 167 of tables 1 to 4.
  for (std::uint32_t k = 0; k < 8; ++k) {
    for (std::size_t t = 0; t < 3; ++t) {
      OV_ASSIGN(const std::uint8_t colour, mem.u8(kPlayerColourSources[t] + k));
      OV_TRY(mem.set_u8(tables[t + 1] + kPlayerColourFirst + k, colour));
    }
    OV_TRY(mem.set_u8(tables[4] + kPlayerColourFirst + k, kNeutralPlayerColour));
  }

  // The first colour of each player.
  for (std::size_t t = 0; t < tables.size(); ++t) {
    // Reading back the finished tables gives 160 for table 0, still an identity, 47 for table 4,
    // and the first source byte for tables 1 to 3.
    OV_ASSIGN(const std::uint8_t colour, mem.u8(tables[t] + kPlayerColourFirst));
    OV_TRY(mem.set_u8(kFirstPlayerColours + static_cast<std::uint32_t>(t), colour));
  }

  // Colour constants.
  for (const auto& [address, value] : kColourConstants) OV_TRY(mem.set_u8(address, value));
  return {};
}

// Sets up two blocks of player records, current and stored, which share one layout and sit behind
// pointers. The stored block gets only the alliance mask and the sympathies, the same fields that
// mission_campaign::store_players overwrites after a victory.
Status players(MemoriaJogo& mem) {
  OV_ASSIGN(const std::uint32_t a, mem.u32(memory_map::kPlayerRecordsCurrent));
  OV_ASSIGN(const std::uint32_t b, mem.u32(memory_map::kPlayerRecordsStored));
  // Player 0 is the local player.
  OV_TRY(mem.set_u8(kByte508040, 1));
  OV_TRY(mem.set_u8(kLocalPlayer, 0));
  // Each player's number, type, alliances and sympathies.
  for (std::uint32_t p = 0; p < 4; ++p) {
    const std::uint32_t ra = a + alliance::kSize * p;
    const std::uint32_t rb = b + alliance::kSize * p;
    const std::uint32_t extra = kAllianceContact + 16 * p;
    OV_TRY(mem.put(ra, alliance::kPlayer, static_cast<std::uint8_t>(p)));
    // Type 2 is the value that mission_campaign treats as a computer player.
    OV_TRY(mem.put(ra, alliance::kPlayerType, p == 0 ? 1 : 2));
    OV_TRY(mem.put(ra, alliance::kAllies, 0));
    // The stored mask starts with the player's own bit, so 1, 2, 4 and 8 for players 0 to 3, while
    // the current mask starts empty.
    OV_TRY(mem.put(rb, alliance::kAllies, static_cast<std::uint8_t>(1u << p)));
    for (std::uint32_t q = 0; q < 4; ++q) {
      OV_TRY(mem.set_u32(extra + 4 * q, 0));
      OV_TRY(mem.put(ra, alliance::kSympathies, q, 0));
      OV_TRY(mem.put(rb, alliance::kSympathies, q, 0));
    }
  }
  return {};
}

// No old structure field is consulted, so slots that are in use are wiped like the others.
Status structures(MemoriaJogo& mem) {
  OV_TRY(memory_map::fill(mem, kStructureHeader, kStructureHeaderSize, 0));
  // Every structure slot from its field table.
  for (std::uint32_t k = 0; k < kStructureSlots; ++k) {
    OV_ASSIGN(const std::uint32_t record, memory_map::structure_record(k));
    for (const Field& f : kStructureFields) OV_TRY(mem.put_any(record, f.field, f.value));
  }
  // Each player's structure bags and build counters.
  for (std::uint32_t p = 0; p < 4; ++p) {
    for (std::uint32_t i = 0; i < kStructureBagsPerPlayer; ++i) {
      OV_TRY(memory_map::bag_reset(mem, kTechnologyBags + kStructureBagStride * p + bag::kSize * i));
    }
    const std::uint32_t counters = kPlayerBuildCounters + 6 * p;
    OV_TRY(mem.put(counters, cave_counters::kCaves, 0));
    OV_TRY(mem.put(counters, cave_counters::kCapacity, 100));
    OV_TRY(mem.put(counters, cave_counters::kByte4, 0));
    for (const std::uint32_t bytes : kPlayerBytes) OV_TRY(mem.set_u8(bytes + p, 0));
    OV_TRY(mem.set_u16(kRepairCostMarks + 2 * p, 0));
  }
  return {};
}

// The object map depends only on the stored seed: the same seed gives the same map and leaves the
// same new seed behind.
Status init_terrain(MemoriaJogo& mem) {
  // The object map from a local copy of the Random seed.
  OV_ASSIGN(std::uint32_t s, mem.u32(memory_map::kRandomSeed));
  Bytes objects(kMapLayerSize);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    s = random_step(s);
    // The low two bits give an object value of 0 to 3; a seed ending in binary 10 gives 2.
    objects[i] = static_cast<std::uint8_t>(s & 3);
  }
  OV_ASSIGN(const std::uint32_t object_map, mem.u32(memory_map::kObjectMap));
  OV_TRY(mem.write(object_map, objects));
  // Without this, the next reader of the seed would get the same numbers that just made the map.
  OV_TRY(mem.set_u32(memory_map::kRandomSeed, s));
  // The fixed fills.
  for (const auto& [pointer, value] : kTerrainFills) {
    // The table lists the addresses of pointers, so each layer's own address has to be read before
    // the layer can be filled.
    OV_ASSIGN(const std::uint32_t block, mem.u32(pointer));
    OV_TRY(memory_map::fill(mem, block, kMapLayerSize, value));
  }
  // The mine cells.
  for (std::uint32_t k = 0; k < kMineCount; ++k) OV_TRY(mem.set_u16(kMines + 4 * k, 0));
  return {};
}

}  // namespace ov_core::mission_boot
