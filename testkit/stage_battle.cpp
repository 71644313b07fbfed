#include "testkit/stage_battle.hpp"

#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace battle_stage {
namespace {

constexpr u16 kBattleSide = 64;
constexpr u8 kHuman = 0;
constexpr u8 kWalk = 2;
constexpr u8 kBattleIdle = 7;

// Unit record fields the stage plants.
// Structure record fields.
constexpr u16 kBuilt = 300;  // the full progress the synthetic initialisation file gives every type

// Player 0's army by rows of two, west (idle) then east (walking): every
// fighting type a player keeps, with the vehicles 11, 12 and 15 in the west.
// The load gives types 20 to 24 to the monsters and type 16 to player 0; a
// unit of type 16 hums from the first frame on and so cannot start a stage
// (see the header). Type 4 casts.
constexpr u8 kPlayerTypes[] = {11, 0, 12, 1, 0, 2, 15, 3, 19, 8, 4, 18, 4, 25};
// The monsters' army by rows of two, front then back.
constexpr u8 kMonsterTypes[] = {20, 21, 22, 23, 24, 0, 1, 2, 3, 8, 11, 12, 15, 18, 19, 25, 4, 4};

// Rows two cells apart leave room for the units that take four cells.
constexpr u16 kFirstRow = 2;
constexpr u16 kRowStep = 2;
constexpr u16 kPlayerWest = 5;
constexpr u16 kPlayerEast = 8;
constexpr u16 kMonsterFront = 13;
constexpr u16 kMonsterBack = 15;
constexpr u16 kFirstSlot = 1;      // player 0's first unit slot (slot 0 steps in the start phase's look-out)
constexpr u16 kMonsterSlots = 40;  // the monsters' first unit slot

// Structures, one column per side: player 0's at x = 1, the monsters' at
// x = 17, which player 0's walkers see once they reach the front.
constexpr u8 kBattleStructureTypes[] = {1, 2, 4, 6, 7, 8, 10, 11};
constexpr u16 kPlayerStructureColumn = 1;
constexpr u16 kMonsterStructureColumn = 17;
constexpr u16 kMonsterStructureSlots = 20;

u16 row_of(u32 i) { return static_cast<u16>(kFirstRow + kRowStep * i); }

}  // namespace
}  // namespace battle_stage

std::vector<BattleStructure> synthetic_stage_battle_structures() {
  using namespace battle_stage;
  std::vector<BattleStructure> out;
  for (u32 i = 0; i < std::size(kBattleStructureTypes); ++i) {
    out.push_back({static_cast<u16>(i), kHuman, kBattleStructureTypes[i], cell_of(kPlayerStructureColumn, row_of(i))});
    out.push_back({static_cast<u16>(kMonsterStructureSlots + i), kBattleMonsters, kBattleStructureTypes[i],
                   cell_of(kMonsterStructureColumn, row_of(i))});
  }
  return out;
}

std::vector<BattleUnit> synthetic_stage_battle_units() {
  using namespace battle_stage;
  std::vector<BattleUnit> out;
  for (u32 i = 0; i < std::size(kPlayerTypes); ++i) {
    const u16 row = row_of(i / 2);
    if (i % 2 == 0) {
      const u16 cell = cell_of(kPlayerWest, row);
      out.push_back({static_cast<u16>(kFirstSlot + i), kHuman, kPlayerTypes[i], cell, kBattleIdle, cell});
    } else {
      // Up to the cell in front of the monster facing it.
      out.push_back({static_cast<u16>(kFirstSlot + i), kHuman, kPlayerTypes[i], cell_of(kPlayerEast, row), kWalk,
                     cell_of(kMonsterFront - 1, row)});
    }
  }
  for (u32 i = 0; i < std::size(kMonsterTypes); ++i) {
    const u16 cell = cell_of(i % 2 == 0 ? kMonsterFront : kMonsterBack, row_of(i / 2));
    out.push_back({static_cast<u16>(kMonsterSlots + i), kBattleMonsters, kMonsterTypes[i], cell, kBattleIdle, cell});
  }
  return out;
}

StageFile synthetic_stage_battle() {
  using namespace battle_stage;
  StageFile s;
  s.size(kBattleSide, kBattleSide)
      .view_origin(0, 0, 0)
      .view_origin(1, 32, 32)
      .view_origin(2, 4, 4)
      .view_origin(3, 6, 6);
  for (u32 p = 0; p < 4; ++p) s.resource(1, p, 500).resource(2, p, 400).resource(0, p, 300);
  for (const BattleStructure& b : synthetic_stage_battle_structures()) {
    Bytes r = stage_structure_record(b.owner, b.type, b.cell);
    put16(r, ov_core::structure::kProgress.offset, kBuilt);
    s.structure(b.slot, r);
  }
  for (const BattleUnit& u : synthetic_stage_battle_units()) {
    Bytes r = stage_unit_record(u.owner, u.type, u.cell, u.state);
    put16(r, ov_core::unit::kFood.offset, kSyntheticFoodReserve);  // food enough for the whole battle
    put16(r, ov_core::unit::kDestination.offset, u.destination);
    s.unit(u.slot, r);
  }
  s.unit_filler(0x11);
  return s;
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_battle_image() {
  const SyntheticCd cd = synthetic_cd();
  return playable_stage_image(cd, kBattleStageName, cd.monde14);
}

}  // namespace ov_test
