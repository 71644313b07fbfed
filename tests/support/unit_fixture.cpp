/*
 * Extends the map fixture's image with a minimap, fog and tile colours and a wall network, and
 * plants single units and bonuses in it. world declares its host blocks first, then stores their
 * addresses in the game's pointer slots and fills the tables. The setters write bytes into an
 * image the caller already has, so they come after world.
 */
#include "support/unit_fixture.hpp"

#include <cstdio>
#include <cstdlib>

#include "state/memory_map.hpp"
#include "state/research_records.hpp"

namespace ov_test::unit {

namespace {

// The block starts zeroed, which is what leaves the minimap layers and the network map blank in
// world.
void declare(MemoriaJogo& m, u32 base, std::size_t size) {
  auto s = m.declare(base, ov_core::Bytes(size, 0));
  if (!s) {
    std::fprintf(stderr, "unit fixture declare: %s\n", s.error().display().c_str());
    std::abort();
  }
}

constexpr u32 kBonusTable = ov_core::memory_map::kBonusTable;  // + 468p + 18t
// A player's row is 468 bytes, 26 types of 18 bytes: player 2, type 3 lies 2 × 468 + 3 × 18 = 990
// bytes in. A type of 26 would land on the next player's first record.
constexpr u32 bonus_record(u32 player, u32 type) { return kBonusTable + 468 * player + 18 * type; }

}  // namespace

MemoriaJogo world(u32 width, u32 height) {
  MemoriaJogo m = map::game_image();
  map::put16(m, ov_core::memory_map::kMapWidth, width);
  map::put16(m, ov_core::memory_map::kMapHeight, height);
  map::put16(m, ov_core::memory_map::kMinimapWidth, kMinimapSide);
  map::put16(m, ov_core::memory_map::kMinimapHeight, kMinimapSide);
  map::put8(m, ov_core::memory_map::kLocalPlayer, 0);

  const u32 layer = kMinimapSide * kMinimapSide;
  declare(m, kPicture, layer);
  declare(m, kLayerA, layer);
  declare(m, kLayerB, layer);
  declare(m, kFogTable, 256);
  declare(m, kNetworkMap, 0x10000);
  map::put32(m, ov_core::memory_map::kMinimapTerrain, kPicture);
  map::put32(m, ov_core::memory_map::kMinimapUnits, kLayerA);
  map::put32(m, ov_core::memory_map::kMinimapOverlay, kLayerB);
  map::put32(m, ov_core::memory_map::kShadeTable, kFogTable);
  map::put32(m, ov_core::memory_map::kSecondPathBlock, kNetworkMap);
  // XOR with 0x80 changes every colour, 0x10 becoming 0x90, so a fogged pixel never equals its
  // source.
  for (u32 c = 0; c < 256; ++c) map::put8(m, kFogTable + c, fog(static_cast<u8>(c)));
  for (u32 p = 0; p < 8; ++p) map::put8(m, ov_core::memory_map::kFirstPlayerColours + p, marker(p));
  for (u32 t = 0; t < 702; ++t) map::put8(m, ov_core::memory_map::kTileColours + t, tile_colour(t));

  // The wall network colours 1 to 255, all free; 255 is handed out first.
  map::put8(m, ov_core::memory_map::kColourFree, 255);
  // Starts at 1 because byte 0 already holds the count.
  for (u32 k = 1; k <= 255; ++k) map::put8(m, ov_core::memory_map::kColourFree + k, k);
  for (u32 c = 0; c < 256; ++c) map::put8(m, ov_core::memory_map::kColourFlags + c, 1);
  return m;
}

void set_unit(MemoriaJogo& m, u32 index, u32 owner, u32 type, u32 state) {
  map::put8(m, field(index, 0), owner);
  map::put8(m, field(index, 1), type);
  map::put8(m, field(index, 2), state);
}

void set_capacity_bonus(MemoriaJogo& m, u32 player, u32 type, u8 bonus) {
  map::put8(m, bonus_record(player, type) + ov_core::unit_bonus::kCapacity.offset, bonus);
}

void set_builder_bonus(MemoriaJogo& m, u32 player, u32 type, u8 bonus) {
  map::put8(m, bonus_record(player, type) + ov_core::unit_bonus::kCharge.offset, bonus);
}

}  // namespace ov_test::unit
