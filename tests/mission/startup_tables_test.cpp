// The start-up steps on their own: palette, players, structures, terrain, the
// bag and fill helpers and the host binding.
#include <gtest/gtest.h>

#include <array>

#include "mission/mission_boot.hpp"
#include "mission/mission_entry.hpp"
#include "mission/mission_load.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "support/fixture.hpp"

namespace startup_tables_test {

namespace {

namespace mb = ov_core::mission_boot;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// The legacy image plus the start-up heap blocks the steps write into.
MemoriaJogo boot_image(u8 fill = 0) {
  // The fill byte lets a test tell written bytes from untouched ones: with 0xCD or 0x77, whatever
  // still holds that value was not written by the step.
  MemoriaJogo mem = ov_test::image_with({{mb::kImageBase, mb::kImageSize}});
  mb::Arena arena(fill);
  // Declares a block and stores its address at the given pointer. EXPECT is used because ASSERT
  // needs a function that returns nothing, and boot_image returns the image.
  const auto slot = [&](u32 pointer, u32 length) { EXPECT_TRUE(arena.slot(mem, pointer, length).has_value()); };
  slot(ov_core::memory_map::kGamePalette, 768);
  slot(ov_core::memory_map::kShadeTable, 256);
  for (const u32 s : mb::kRemapTables) slot(s, 256);
  for (const u32 s : mb::kPlayerColourTables) slot(s, 256);
  slot(ov_core::memory_map::kClassMap, mb::kMapLayerSize);
  // Two bytes for each map cell, where the other layers have one.
  slot(ov_core::memory_map::kTerrainWords, 2 * mb::kMapLayerSize);
  slot(ov_core::memory_map::kCollisionMap, mb::kMapLayerSize);
  slot(ov_core::memory_map::kObjectMap, mb::kMapLayerSize);
  // The per-player layers are reached through arrays of four pointers, four bytes apart.
  for (u32 p = 0; p < 4; ++p) {
    slot(ov_core::memory_map::kSightCounters + 4 * p, mb::kMapLayerSize);
    slot(ov_core::memory_map::kLightMaps + 4 * p, mb::kMapLayerSize);
    slot(ov_core::memory_map::kDiscoveryMaps + 4 * p, mb::kMapLayerSize);
  }
  slot(ov_core::memory_map::kPlayerRecordsCurrent, mb::kPlayerRecordsSize);
  slot(ov_core::memory_map::kPlayerRecordsStored, mb::kPlayerRecordsSize);
  return mem;
}

// Follows a pointer stored in the image. Blocks are placed by the arena, so tests must look their
// addresses up and not assume them.
u32 block(const MemoriaJogo& mem, u32 pointer) { return mem.u32(pointer).value(); }
u8 byte_at(const MemoriaJogo& mem, u32 address) { return mem.u8(address).value(); }

// A PIE file with the given 6-bit palette.
Bytes pie_with(const std::array<u8, 768>& colours) {
  // The colour count is the little-endian word at offset 7, here 256, and the colours start at
  // offset 9. The smallest complete file is thus 9 + 768 = 777 bytes.
  Bytes pie = {'P', 'i', 'e', 0x20, 0x03, 0x58, 0x02, 0x00, 0x01};
  pie.insert(pie.end(), colours.begin(), colours.end());
  return pie;
}

// Each component stays below 64, the 6-bit range. Colour 70, for example, is (6, 17, 30). The
// three differing steps keep the entries apart where the red component repeats after 64.
std::array<u8, 768> spread_palette() {
  std::array<u8, 768> p{};
  for (std::size_t i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<u8>(i % 64);
    p[3 * i + 1] = static_cast<u8>((i / 4) % 64);
    p[3 * i + 2] = static_cast<u8>((i * 5) % 64);
  }
  return p;
}

// --- Palette ------------------------------------------------------------------------

struct PieCase {
  const char* what;
  Bytes file;
  EngineError error;
};

// An incomplete_field error carries the offset of the field that could not be read whole: 0 for
// the signature, 7 for the count, 9 for the colours. Wrong values in complete fields give the PIE
// error instead.
TEST(StartupPalette, RefusesMalformedPieFiles) {
  Bytes good = pie_with(spread_palette());
  Bytes wrong_count = good;
  // The count is changed but not the amount of colour data, so the refusal must come from the
  // count itself.
  wrong_count[7] = 0x00;
  wrong_count[8] = 0x02;  // 512 colours
  Bytes wrong_signature = good;
  wrong_signature[0] = 'p';
  const PieCase cases[] = {
      {"empty", {}, EngineError::incomplete_field(0)},
      {"two bytes", {'P', 'i'}, EngineError::incomplete_field(0)},
      {"wrong signature", wrong_signature, EngineError::unported_callee("LoadPalette PIE", 0x4798E9)},
      {"no colour count", Bytes(good.begin(), good.begin() + 8), EngineError::incomplete_field(7)},
      {"colour count not 256", wrong_count, EngineError::unported_callee("LoadPalette PIE", 0x4798E9)},
      {"colours cut short (776 bytes)", Bytes(good.begin(), good.begin() + 776), EngineError::incomplete_field(9)},
  };
  for (const PieCase& c : cases) {
    MemoriaJogo mem = boot_image();
    const auto r = mb::palette(mem, c.file);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().display();
  }
}

TEST(StartupPalette, BuildsPaletteShadeAndPlayerTables) {
  std::array<u8, 768> colours = spread_palette();
  colours[0] = colours[1] = colours[2] = 63;  // entry 0 is forced to black anyway
  MemoriaJogo mem = boot_image();
  // Twenty-four distinct values, eight for each of player tables 1 to 3, so a table fed from the
  // wrong group would show.
  for (u32 k = 0; k < 24; ++k)
    ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kColourSources + k, static_cast<u8>(200 + k)).has_value());
  const Bytes file = pie_with(colours);  // exactly 777 bytes
  ASSERT_EQ(file.size(), 777u);
  ASSERT_TRUE(mb::palette(mem, file).has_value());

  const u32 pal = block(mem, ov_core::memory_map::kGamePalette);
  EXPECT_EQ(byte_at(mem, pal), 0);
  EXPECT_EQ(byte_at(mem, pal + 1), 0);
  EXPECT_EQ(byte_at(mem, pal + 2), 0);
  // Six-bit components become eight-bit ones by a shift of two: entry 5 has red 5, stored as 20.
  EXPECT_EQ(byte_at(mem, pal + 3 * 5), static_cast<u8>(colours[15] << 2));

  const u32 shade = block(mem, ov_core::memory_map::kShadeTable);
  // Entries 5 to 7 and 8 to 15 have fixed results that do not come from the nearest-colour search.
  EXPECT_EQ(byte_at(mem, shade + 5), 223);
  EXPECT_EQ(byte_at(mem, shade + 6), 222);
  EXPECT_EQ(byte_at(mem, shade + 7), 221);
  for (u32 z = 8; z <= 15; ++z) EXPECT_EQ(byte_at(mem, shade + z), 167);
  // Black scales to black: entry 0 is the lowest index at distance 0.
  EXPECT_EQ(byte_at(mem, shade + 0), 0);

  const u32 tables[5] = {block(mem, 0x4E24C8), block(mem, 0x4E24CC), block(mem, 0x4E24D0), block(mem, 0x4E24D4),
                         block(mem, 0x4E24D8)};
  // Table 0 maps each index to itself; the other tables differ from it in the eight entries from
  // 160.
  for (u32 i = 0; i < 256; ++i) EXPECT_EQ(byte_at(mem, tables[0] + i), i);
  for (u32 k = 0; k < 8; ++k) {
    EXPECT_EQ(byte_at(mem, tables[1] + 160 + k), 200 + k);
    EXPECT_EQ(byte_at(mem, tables[2] + 160 + k), 208 + k);
    EXPECT_EQ(byte_at(mem, tables[3] + 160 + k), 216 + k);
    // Table 4 takes nothing from the planted colours: all eight entries become 47.
    EXPECT_EQ(byte_at(mem, tables[4] + 160 + k), 47);
  }
  // The entry just below the replaced range still maps to itself, which catches a range that
  // starts too early.
  EXPECT_EQ(byte_at(mem, tables[1] + 159), 159);
  // These are the values at entry 160 of the five tables, kept a second time as five bytes in a
  // row; both places must agree.
  const u8 first[5] = {160, 200, 208, 216, 47};
  for (u32 p = 0; p < 5; ++p) EXPECT_EQ(byte_at(mem, 0x4E24DC + p), first[p]);
  const std::pair<u32, u8> constants[] = {{0x4E24E1, 3}, {0x4E24E4, 3}, {0x4E24E5, 3}, {0x4E24E6, 0},  {0x4E24E7, 5},
                                          {0x4E24E8, 7}, {0x4E24E9, 0}, {0x4E24EA, 8}, {0x4E24EB, 15}, {0x4E24EC, 0}};
  for (const auto& [address, value] : constants) EXPECT_EQ(byte_at(mem, address), value);
  // The remap tables were written: the grey entry of black is 47.
  EXPECT_EQ(byte_at(mem, block(mem, 0x4E24C4)), 47);
}

TEST(StartupPalette, ShadeTiesGoToTheLowerIndex) {
  // Colour 16 is (40, 40, 40) in 8 bits; scaled it is (24, 24, 24). Entries
  // 20 and 21 are (20, 20, 20) and (28, 28, 28): both at distance 48.
  std::array<u8, 768> colours{};
  // All other colours are made very light, 252 in 8 bits, and so lie far from (24, 24, 24). Even
  // the black entry 0 is at 3 * 24 * 24 = 1728, so 20 and 21 are the two nearest at 48.
  for (std::size_t i = 0; i < 256; ++i) colours[3 * i] = colours[3 * i + 1] = colours[3 * i + 2] = 63;
  const auto set = [&](std::size_t i, u8 v) { colours[3 * i] = colours[3 * i + 1] = colours[3 * i + 2] = v; };
  set(16, 10);
  set(20, 5);
  set(21, 7);
  MemoriaJogo mem = boot_image();
  ASSERT_TRUE(mb::palette(mem, pie_with(colours)).has_value());
  // A search that replaced its best match on an equal distance would end with 21 here.
  EXPECT_EQ(byte_at(mem, block(mem, ov_core::memory_map::kShadeTable) + 16), 20);
}

TEST(StartupPalette, MissingBlockIsAMemoryError) {
  // Without the arena's blocks the palette pointer is zero, so the first access to the 768-byte
  // palette is refused at address 0.
  MemoriaJogo mem = ov_test::image_with({{mb::kImageBase, mb::kImageSize}});
  const auto r = mb::palette(mem, pie_with(spread_palette()));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::undeclared_access(0, 768));
}

// --- Players ---------------------------------------------------------------------------

TEST(StartupPlayers, SetsTheRecordsOfANewGame) {
  // Filled with 0xCD so that the checks for kept bytes at the end of the test mean something.
  MemoriaJogo mem = boot_image(0xCD);
  ASSERT_TRUE(mb::players(mem).has_value());
  const u32 a = block(mem, ov_core::memory_map::kPlayerRecordsCurrent);
  const u32 b = block(mem, ov_core::memory_map::kPlayerRecordsStored);
  EXPECT_EQ(byte_at(mem, 0x508040), 1);
  EXPECT_EQ(byte_at(mem, 0x508041), 0);
  // Player 0 gets type 1 and the other three type 2.
  const u8 types[4] = {1, 2, 2, 2};
  for (u32 p = 0; p < 4; ++p) {
    EXPECT_EQ(byte_at(mem, a + 20 * p), p);
    EXPECT_EQ(byte_at(mem, a + 20 * p + 1), types[p]);
    EXPECT_EQ(byte_at(mem, a + 20 * p + 6), 0);
    // Offset 6 is a one-bit mask of the player itself in the stored records (1, 2, 4, 8), but zero
    // in the current ones.
    EXPECT_EQ(byte_at(mem, b + 20 * p + 6), 1u << p);
    // Four words from offset 12 run to the end of the 20-byte record, one for each other player
    // and the player itself; the contact table is likewise four by four.
    for (u32 q = 0; q < 4; ++q) {
      EXPECT_EQ(mem.u16(a + 20 * p + 12 + 2 * q).value(), 0);
      EXPECT_EQ(mem.u16(b + 20 * p + 12 + 2 * q).value(), 0);
      EXPECT_EQ(mem.u32(ov_core::memory_map::kAllianceContact + 16 * p + 4 * q).value(), 0u);
    }
    EXPECT_EQ(byte_at(mem, b + 20 * p), 0xCD) << "record B keeps its other bytes";
  }
  // Offset 80 is where a fifth record would start, so a loop that ran once too often would show
  // here.
  EXPECT_EQ(byte_at(mem, a + 80), 0xCD) << "record 4 is not touched";
}

// --- Structures ------------------------------------------------------------------------

TEST(StartupStructures, ResetsEveryRecordAndTheBagArea) {
  MemoriaJogo mem = boot_image();
  // Dirty the table so that every reset field shows.
  ASSERT_TRUE(ov_core::memory_map::fill(mem, 0x49A070, 88 + 1000 * 276, 0xAB).has_value());
  // Covers the four players' bags, 2288 bytes each, and the 0xC0 bytes behind them, where the
  // counters and small per-player tables checked below lie.
  ASSERT_TRUE(ov_core::memory_map::fill(mem, 0x4DD6E8, 4 * 2288 + 0xC0, 0xAB).has_value());
  ASSERT_TRUE(mb::structures(mem).has_value());

  // The 88 bytes directly in front of record 0 (0x49A070 + 88 = 0x49A0C8) are cleared whole,
  // unlike the records, where just the named fields are set.
  EXPECT_EQ(mem.read_copy(0x49A070, 88).value(), Bytes(88, 0));
  // The first two records and the last show that the 276-byte stride is right and that the loop
  // reaches the end of the table.
  for (const u32 k : {0u, 1u, 999u}) {
    const u32 r = 0x49A0C8 + 276 * k;
    EXPECT_EQ(byte_at(mem, r + ov_core::structure::kByte0.offset), 255);
    EXPECT_EQ(mem.u16(r + ov_core::structure::kCell.offset).value(), 0xFFFF);
    EXPECT_EQ(byte_at(mem, r + ov_core::structure::kOwner.offset), 255);
    EXPECT_EQ(byte_at(mem, r + ov_core::structure::kStatus.offset), 0);
    EXPECT_EQ(byte_at(mem, r + ov_core::structure::kType.offset), 255);
    EXPECT_EQ(mem.u16(r + ov_core::structure::kDeliveries.offset).value(), 0xFFFF);
    EXPECT_EQ(mem.u16(r + ov_core::structure::kRuinPoints.offset).value(), 200);
    EXPECT_EQ(byte_at(mem, r + ov_core::structure::kTurretDirection.offset), 1);
    EXPECT_EQ(byte_at(mem, r + ov_core::structure::kDismantleStart.offset), 1);
    EXPECT_EQ(mem.u16(r + ov_core::structure::kWord200.offset).value(), 0xFFFF);
    EXPECT_EQ(mem.u32(r + ov_core::structure::kSound.offset).value(), 0xFFFFFFFFu);
    EXPECT_EQ(mem.u32(r + ov_core::structure::kLit.offset).value(), 0u);
    EXPECT_EQ(byte_at(mem, r + ov_core::structure::kByte0.offset + 1), 0xAB) << "bytes not named keep their value";
    EXPECT_EQ(byte_at(mem, r + ov_core::structure::kBag.offset), 0xAB) << "the structure's own bag is not reset here";
  }
  for (u32 p = 0; p < 4; ++p) {
    // Each player has 22 bags of 104 bytes, 2288 in all, so index 21 checks the end of the
    // player's run.
    const u32 bag = 0x4DD6E8 + 2288 * p + 104 * 21;  // the last bag of player p
    EXPECT_EQ(mem.u16(bag + ov_core::bag::kCapacity.offset).value(), 0);
    EXPECT_EQ(byte_at(mem, bag + ov_core::bag::kCodes.entry<0>().offset + 29), 0);
    EXPECT_EQ(mem.u16(ov_core::memory_map::kPlayerBuildCounters + 6 * p).value(), 0);
    // The capacity is the one value in this group that is reset to something other than zero.
    EXPECT_EQ(mem.u16(ov_core::memory_map::kCaveCapacity + 6 * p).value(), 100);
    EXPECT_EQ(byte_at(mem, 0x4DFB30 + 6 * p), 0);
    EXPECT_EQ(byte_at(mem, 0x4DFB54 + p), 0);
    EXPECT_EQ(mem.u16(ov_core::memory_map::kRepairCostMarks + 2 * p).value(), 0);
  }
}

// --- Terrain ---------------------------------------------------------------------------

TEST(StartupTerrain, SeedsTheObjectMapAndFillsTheLayers) {
  MemoriaJogo mem = boot_image(0x77);
  // The map contents depend on the seed, so it is fixed before the step; the expected bytes hold
  // for seed 2.
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kRandomSeed, 2).has_value());
  ASSERT_TRUE(mb::init_terrain(mem).has_value());
  // Each byte is the low two bits of one draw. The first draw from seed 2 is 33614, which leaves
  // 2.
  EXPECT_EQ(mem.read_copy(block(mem, ov_core::memory_map::kObjectMap), 8).value(), (Bytes{2, 2, 3, 0, 1, 0, 0, 1}));
  // One draw per cell makes 65,536, and the last value is stored back as the seed. An extra or
  // missing draw would change it, and with it later random results.
  EXPECT_EQ(mem.u32(ov_core::memory_map::kRandomSeed).value(), 0x489AB58Bu);
  EXPECT_EQ(mem.read_copy(block(mem, ov_core::memory_map::kClassMap), mb::kMapLayerSize).value(),
            Bytes(mb::kMapLayerSize, 0));
  EXPECT_EQ(mem.read_copy(block(mem, ov_core::memory_map::kCollisionMap), mb::kMapLayerSize).value(),
            Bytes(mb::kMapLayerSize, 0));
  for (u32 p = 0; p < 4; ++p) {
    // Offset 0xFFFF is the last cell, so these checks also show that the fill covers the whole
    // layer.
    EXPECT_EQ(byte_at(mem, block(mem, ov_core::memory_map::kSightCounters + 4 * p) + 0xFFFF), 0);
    EXPECT_EQ(byte_at(mem, block(mem, ov_core::memory_map::kLightMaps + 4 * p) + 0xFFFF), 31);
    EXPECT_EQ(byte_at(mem, block(mem, ov_core::memory_map::kDiscoveryMaps + 4 * p)), 31);
  }
  EXPECT_EQ(byte_at(mem, block(mem, ov_core::memory_map::kTerrainWords)), 0x77) << "the tile layer is not filled";
  for (u32 k = 0; k < 20; ++k) EXPECT_EQ(mem.u16(ov_core::memory_map::kMines + 4 * k).value(), 0);
}

TEST(StartupRandom, MinimalStandardStep) {
  // Legacy behaviour: the terrain step's generator is the minimal-standard
  // one; from seed 2, 65,536 draws end at 0x489AB58B.
  u32 s = 2;
  // 2 * 16807 = 33614. The result is returned and s must still be 2 afterwards, or the loop below
  // would make one draw too many.
  EXPECT_EQ(mb::random_step(s), 33614u);
  for (int i = 0; i < 65536; ++i) s = mb::random_step(s);
  EXPECT_EQ(s, 0x489AB58Bu);
}

// --- Memory helpers --------------------------------------------------------------------

TEST(MissionLoadHelpers, FillCopyAndBagReset) {
  MemoriaJogo mem = ov_test::image_with({{0x1000, 256}});
  ASSERT_TRUE(ov_core::memory_map::fill(mem, 0x1000, 256, 0xEE).has_value());
  // Starts four bytes into the region so that the bytes on both sides of the 104-byte bag can be
  // checked. Clearing the bag in one sweep would wipe bytes 96 to 101 and fail.
  ASSERT_TRUE(ov_core::memory_map::bag_reset(mem, 0x1004).has_value());
  EXPECT_EQ(mem.read_copy(0x1004, 96).value(), Bytes(96, 0));
  EXPECT_EQ(mem.read_copy(0x1004 + 96, 6).value(), Bytes(6, 0xEE)) << "bytes 96 to 101 are no bag field";
  EXPECT_EQ(mem.u16(0x1004 + 102).value(), 0);
  EXPECT_EQ(byte_at(mem, 0x1003), 0xEE);
  EXPECT_EQ(byte_at(mem, 0x1004 + 104), 0xEE);
  // Overlapping copy reads everything first.
  ASSERT_TRUE(ov_core::memory_map::fill(mem, 0x1080, 4, 1).has_value());
  // The target starts inside the source. Copying byte by byte from the front would read bytes
  // already overwritten and give 1, 2, 1, 2, 1, 2.
  ASSERT_TRUE(mem.write(0x1080, Bytes{1, 2, 3, 4}).has_value());
  ASSERT_TRUE(ov_core::memory_map::copy(mem, 0x1082, 0x1080, 4).has_value());
  EXPECT_EQ(mem.read_copy(0x1080, 6).value(), (Bytes{1, 2, 1, 2, 3, 4}));
  // The region ends at 0x10FF, so the second byte falls outside; the error names the whole
  // two-byte access.
  EXPECT_EQ(ov_core::memory_map::fill(mem, 0x10FF, 2, 0).error(), EngineError::undeclared_access(0x10FF, 2));
  // The bag would leave the region in its first part too, yet the error names the word at offset
  // 102: that word is reached before the 96 bytes.
  EXPECT_EQ(ov_core::memory_map::bag_reset(mem, 0x10F0).error(), EngineError::undeclared_access(0x10F0 + 102, 2));
}

// --- Host binding ----------------------------------------------------------------------

TEST(BindHost, DeclaresTheFiveHostBlocksOnce) {
  MemoriaJogo mem = ov_test::image_with({{mb::kImageBase, mb::kImageSize}});
  // A non-zero start shows that binding adds to the total and does not replace it.
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kAllocationTotal, 1000).has_value());
  ASSERT_TRUE(ov_core::mission_entry::bind_host(mem, 0xCD).has_value());
  EXPECT_EQ(mem.u16(ov_core::memory_map::kScreenWidth).value(), 800);
  EXPECT_EQ(mem.u16(ov_core::memory_map::kScreenHeight).value(), 600);
  EXPECT_EQ(mem.u16(ov_core::memory_map::kViewWidth).value(), 25);
  EXPECT_EQ(mem.u16(ov_core::memory_map::kViewHeight).value(), 17);
  EXPECT_EQ(mem.u32(ov_core::memory_map::kSurfaceWidth).value(), 800u);
  EXPECT_EQ(mem.u32(ov_core::memory_map::kPaletteWord).value(), 1u);
  EXPECT_EQ(byte_at(mem, 0x49A058), 1);
  // For each block the image holds its address and its size in two parallel tables, and these must
  // agree with the region actually declared.
  for (u32 k = 0; k < 5; ++k) {
    const u32 host = 0x7000000 + 0x1000 * k;
    EXPECT_EQ(mem.read_copy(host, 16).value(), Bytes(16, 0xCD));
    EXPECT_EQ(mem.region_length(host), std::optional<std::size_t>(16));
    EXPECT_EQ(mem.u32(ov_core::memory_map::kOrderSlots + 4 * k).value(), host);
    EXPECT_EQ(mem.u32(ov_core::memory_map::kOrderSlotSizes + 4 * k).value(), 16u);
  }
  // 1000 plus five blocks of 16 bytes.
  EXPECT_EQ(mem.u32(ov_core::memory_map::kAllocationTotal).value(), 1080u);
  // A second binding meets the blocks already declared at the same addresses and is refused, so a
  // host must be bound once per image.
  EXPECT_EQ(ov_core::mission_entry::bind_host(mem, 0).error(), EngineError::overlapping_regions());
}

}  // namespace

}  // namespace startup_tables_test
