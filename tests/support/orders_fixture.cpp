/*
 * Builds the world for tests of unit orders on top of player_image(): structures, unit and
 * structure types, alliances, map layers, view, path request and order handler table. world() must
 * run first, since the put and selection helpers write into regions it declares. Tests then place
 * units and structures, select some, run a routine and read back the selection or the captured
 * sounds. Any failed access aborts the test binary.
 */
#include "support/orders_fixture.hpp"

#include <cstdio>
#include <cstdlib>

#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"

namespace ov_test::orders {

namespace mm = ov_core::memory_map;

namespace {

// Serves both kinds of result: a Status carries no value, so the constexpr branch drops the return
// and the function becomes void; otherwise a copy of the value is returned.
template <class R>
auto must(R r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "orders fixture %s: %s\n", what, r.error().display().c_str());
    std::abort();
  }
  if constexpr (!std::is_void_v<typename R::value_type>) return *r;
}

void declare(MemoriaJogo& m, u32 base, std::size_t size, u8 fill = 0) {
  must(m.declare(base, filled(size, fill)), "region");
}

// Cells are numbered row * 256 + column, so a layer needs 256 * 64 = 16384 entries although only
// 64 columns of each row are on the map. Layers with two bytes per cell take twice that.
constexpr u32 kMapSide = 64;

}  // namespace

MemoriaJogo world() {
  MemoriaJogo m = player_image(kUnits);
  declare(m, mm::kStructureTable, ov_core::structure::kSize * kStructures);
  declare(m, mm::kUnitTypes, ov_core::unit_type::kSize * ov_core::unit_type::kTypes);
  // All types share one full value, the same that put_unit() stores, so a placed unit is at full
  // health whatever its type.
  for (u32 t = 0; t < ov_core::unit_type::kTypes; ++t)
    sw(m, mm::unit_type_record(t) + ov_core::unit_type::kFullHitPoints.offset, kFullHitPoints);
  declare(m, mm::kStructureTypes, ov_core::structure_type::kSize * ov_core::structure_type::kTypes);
  // Alliances: player 0 counts player 1 as an ally.
  declare(m, mm::kPlayerRecordsCurrent, 4);
  sd(m, mm::kPlayerRecordsCurrent, kAlliances);
  declare(m, kAlliances, ov_core::alliance::kSize * 5);
  // Bit 1 stands for player 1. The alliance is one-sided: the other records stay zero, so player 1
  // does not count player 0 as an ally.
  sb(m, kAlliances + ov_core::alliance::kAllies.offset, 0x02);
  // The unit map and the discovery maps, every cell discovered.
  declare(m, mm::kUnitMap, 4);
  sd(m, mm::kUnitMap, kUnitMap);
  declare(m, kUnitMap, 2 * 256 * kMapSide);
  declare(m, mm::kCollisionMap, 4);
  sd(m, mm::kCollisionMap, kCollision);
  declare(m, kCollision, 256 * kMapSide);
  declare(m, mm::kTerrainWords, 4);
  sd(m, mm::kTerrainWords, kTerrain);
  declare(m, kTerrain, 2 * 256 * kMapSide);
  declare(m, mm::kClassMap, 4);
  sd(m, mm::kClassMap, kClassMap);
  declare(m, kClassMap, 256 * kMapSide);
  declare(m, mm::kDiscoveryMaps, 4 * 5);
  // The maps start 0x10000 apart but only 0x4000 bytes of each are declared, so an access below
  // row 63 falls outside the region. The zero fill is what makes the cells discovered.
  for (u32 p = 0; p < 5; ++p) {
    sd(m, mm::kDiscoveryMaps + 4 * p, kDiscovery + 0x10000 * p);
    declare(m, kDiscovery + 0x10000 * p, 256 * kMapSide);
  }
  declare(m, mm::kMapWidth, 4);
  sw(m, mm::kMapWidth, kMapSide);
  sw(m, mm::kMapHeight, kMapSide);
  // The view and the local player.
  declare(m, mm::kOriginX, 8);
  sw(m, mm::kOriginX, 10);
  sw(m, mm::kOriginY, 10);
  sw(m, mm::kViewWidth, 20);
  sw(m, mm::kViewHeight, 14);
  declare(m, mm::kLocalPlayer, 1);
  // The input globals a deselection resets.
  declare(m, mm::kMarker, 16);
  declare(m, mm::kPendingRight, 8);
  declare(m, mm::kBoxSelection, 4);
  declare(m, mm::kPanelRedraw, 1);
  // The legacy path finder's request, free.
  declare(m, mm::kDone, 4);
  sw(m, mm::kPathRequestUnit, 0xFFFF);
  declare(m, mm::kUnitBlocker, 4);
  declare(m, mm::kPathRequestWord, 4);
  // The order tags' handlers.
  declare(m, mm::kOrderHandlers, 4 * 40);
  // Tag 0 gets the no-handler value; tags 1 to 39 each get the address that handler() computes for
  // them.
  sd(m, mm::kOrderHandlers, mm::kOrderNoHandler);
  for (u32 t = 1; t < 40; ++t) sd(m, mm::kOrderHandlers + 4 * t, handler(t));
  return m;
}

u32 unit(u32 u) { return kFixtureUnits + ov_core::unit::kSize * u; }
u32 structure(u32 s) { return mm::kStructureTable + ov_core::structure::kSize * s; }

// Fills the unit's record only. The unit map is not touched, so a test that looks units up by cell
// must write that entry itself. The sound field needs an explicit 0xFFFFFFFF because a fresh
// record holds zero.
void put_unit(MemoriaJogo& m, u16 u, u8 owner, u8 type, u16 at) {
  ov_test::set_unit(m, u, owner, type, kAlive);
  sw(m, unit(u) + ov_core::unit::kCell.offset, at);
  sb(m, unit(u) + ov_core::unit::kPlaced.offset, 1);
  sw(m, unit(u) + ov_core::unit::kHitPoints.offset, kFullHitPoints);
  sd(m, unit(u) + ov_core::unit::kSound.offset, 0xFFFFFFFF);
}

// Writes the record only, like put_unit(); no map layer is marked with the footprint, and hit
// points stay as they were.
void put_structure(MemoriaJogo& m, u16 s, u8 owner, u8 type, u16 at) {
  sw(m, structure(s) + ov_core::structure::kCell.offset, at);
  sb(m, structure(s) + ov_core::structure::kOwner.offset, owner);
  sb(m, structure(s) + ov_core::structure::kStatus.offset, 1);
  sb(m, structure(s) + ov_core::structure::kType.offset, type);
  sd(m, structure(s) + ov_core::structure::kSound.offset, 0xFFFFFFFF);
}

void set_selection(MemoriaJogo& m, u32 player, std::initializer_list<u16> units) {
  // The qualification matters: an unqualified call would pick this very function and recurse
  // without end.
  ov_test::set_selection(m, player, units);
}

// Call this before the routine under test, since sounds() returns the requests recorded through
// the runtime attached here.
void capture_sounds(MemoriaJogo& m) {
  ov_core::player::Runtime runtime;
  runtime.input.capture_sounds = true;
  m.attach_runtime(runtime);
}

std::vector<std::array<u32, 8>> sounds(const MemoriaJogo& m) { return ov_core::player::fixture_sound_requests(m); }

u16 selection_count(const MemoriaJogo& m, u32 player) {
  return w(m, mm::kSelectionLists + ov_core::player::kSelectionStride * player);
}

// Entry i follows the count word at +2 + 2 * i, so entry 2 is at +6. The index is not checked
// against the count; an entry past it reads whatever the list still holds.
u16 selection_entry(const MemoriaJogo& m, u32 player, u32 i) {
  return w(m, mm::kSelectionLists + ov_core::player::kSelectionStride * player + 2 + 2 * i);
}

u8 b(const MemoriaJogo& m, u32 address) { return must(m.u8(address), "read"); }
u16 w(const MemoriaJogo& m, u32 address) { return must(m.u16(address), "read"); }
u32 d(const MemoriaJogo& m, u32 address) { return must(m.u32(address), "read"); }
void sb(MemoriaJogo& m, u32 address, u8 v) { must(m.set_u8(address, v), "write"); }
void sw(MemoriaJogo& m, u32 address, u16 v) { must(m.set_u16(address, v), "write"); }
void sd(MemoriaJogo& m, u32 address, u32 v) { must(m.set_u32(address, v), "write"); }

}  // namespace ov_test::orders
