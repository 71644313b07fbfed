#include "testkit/stage_busy.hpp"

#include <string_view>

#include "combat/frame_combat.hpp"
#include "testkit/stage_ai.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"
#include "state/unit_record.hpp"

namespace ov_test {

namespace {

constexpr u16 kBusySide = 256;

// Unit record fields the stage plants.
using ov_core::unit_record::kFood;
using ov_core::unit_record::kDestination;
constexpr u8 kBusyIdle = 7;
// Walking types cycled over the units: no harvester (6), no machine or flyer
// (11 and up), whose steps need routines not built yet.
constexpr u8 kTypes[] = {0, 1, 2, 5, 9};
// States of the units standing still: those whose step is the idle pose
// change (the start phase steps units without the player runtime, which
// every other state's step needs). State 14, which steps alike, is a unit
// lodged in a structure: the towns' colonists.
constexpr u8 kIdleStates[] = {7, 8, 9, 10, 12};
// Structure types: every one the game knows.
constexpr u8 kBusyStructureTypes = 22;

// The map is cut into eight areas of 128 x 64 cells: six in the north where
// walkers cross the area from west to east, then an area of idle units (the
// south-west) and one of structures (the south-east).
constexpr u32 kAreaWidth = 128;
constexpr u32 kAreaHeight = 64;
constexpr u32 kWalkerAreas = 6;
constexpr u32 kWalkersPerArea = kBusyWalkers / kWalkerAreas;  // 48
// In a walker area: a wall at x = 56 from row 16 to row 48 with a gap of two
// rows in its middle, open at both ends. Walkers start every other cell in a
// 12 x 4 block west of it and are sent to x = 120, one walker per row (rows 8
// to 55), the rows shuffled so routes cross. Seen from the gap and the wall's
// ends every destination lies at least as far east as north or south, so a
// walker's way never crosses the destination column before its own cell: no
// walker finds one that has arrived in its way. The wall is short and the way
// across an area well under the legacy path finder's 254 route cells, so no
// walker gives its order up and stands in another's way either.
constexpr u32 kWallX = 56;
constexpr u32 kWallFirst = 16;
constexpr u32 kWallLast = 48;
constexpr u32 kGapFirst = 31;
constexpr u32 kDestinationX = 120;
constexpr u32 kFirstDestinationRow = 8;

u16 area_cell(u32 area, u32 x, u32 y) { return cell_of(kAreaWidth * (area % 2) + x, kAreaHeight * (area / 2) + y); }
u16 walker_from(u32 i) {
  const u32 j = i % kWalkersPerArea;
  return area_cell(i / kWalkersPerArea, 10 + 2 * (j % 12), 26 + 2 * (j / 12));
}
u16 walker_to(u32 i) {
  const u32 j = i % kWalkersPerArea;
  return area_cell(i / kWalkersPerArea, kDestinationX, kFirstDestinationRow + (29 * j) % kWalkersPerArea);
}

// The idle units, in the south-west area away from every route: 176 of
// player 0, then 112 of the monsters (owner 4) and the rest without owner
// (66), each block several cells from the next.
struct Idle {
  u8 owner;
  u16 cell;
};
constexpr u32 kIdleArea = 6;
constexpr u32 kIdleOfPlayer = 176;
constexpr u32 kIdleOfMonsters = 112;
Idle idle_unit(u32 k) {
  if (k < kIdleOfPlayer) return {0, area_cell(kIdleArea, 4 + 2 * (k % 30), 4 + 2 * (k / 30))};
  const u32 m = k - kIdleOfPlayer;
  if (m < kIdleOfMonsters) return {4, area_cell(kIdleArea, 68 + 2 * (m % 30), 4 + 2 * (m / 30))};
  const u32 n = m - kIdleOfMonsters;
  return {200, area_cell(kIdleArea, 4 + 2 * (n % 30), 34 + 2 * (n / 30))};
}

// The fighters: pairs in the south-west area's east half, between the idle
// monsters and the area's edge, player 0's unit west of the monster next to
// it. Player 0 fields fighting types that stand on one cell or four (a
// four-cell unit covers the cells west and north of its own, so it stands
// west); the monsters their own types and one other, all on one cell. Types
// 18 and 19 are left out: the renderer does not draw them idle yet. Pairs
// stand four columns and two rows apart: no fighter is next to another
// pair's.
constexpr u8 kPlayerFighters[] = {0, 1, 2, 3, 8, 25};
constexpr u8 kMonsterFighters[] = {20, 21, 22, 23, 24, 8};
constexpr u32 kPairColumns = 16;
u16 fighter_cell(u32 pair, bool monster) {
  return area_cell(kIdleArea, 64 + 4 * (pair % kPairColumns) + (monster ? 1 : 0), 22 + 2 * (pair / kPairColumns));
}

// Structures: the south-east area's north half, every other cell on odd
// columns; those of the computer towns' cores take the last slots. Every
// plain structure is player 0's: a computer player's among its rivals' towns
// would be at war in the start phase, which steps units without the player
// runtime an attack needs.
constexpr u16 kTownStructures = 2 * kBusyTowns;
constexpr u16 kPlainStructures = kBusyStructures - kTownStructures;
u16 structure_cell(u32 i) { return area_cell(7, 1 + 2 * (i % 63), 2 + 2 * (i / 63)); }

// The computer players' towns, side by side in the south-east area's south
// rows, below the structures.
ComputerTown busy_town(u32 t) {
  return {static_cast<u8>(1 + t), kAreaWidth + 8 + 38 * t, 3 * kAreaHeight + 40,
          static_cast<u16>(kBusyFirstTownUnit + 32 * t), static_cast<u16>(kPlainStructures + 2 * t)};
}

// Projectile kinds that hit the cell they land on.
constexpr u8 kHittingKinds[] = {9, 17, 20, 21, 22, 23};

bool wall(u32 x, u32 y) {
  const u32 area = (x / kAreaWidth) + 2 * (y / kAreaHeight);
  if (area >= kWalkerAreas) return false;
  const u32 lx = x % kAreaWidth;
  const u32 ly = y % kAreaHeight;
  return lx == kWallX && ly >= kWallFirst && ly <= kWallLast && ly != kGapFirst && ly != kGapFirst + 1;
}

}  // namespace

StageFile synthetic_stage_busy(u16 units) {
  StageFile s;
  s.size(kBusySide, kBusySide).view_origin(0, 0, 0).view_origin(1, 128, 128).view_origin(2, 200, 140);
  s.view_origin(3, 200, 190);
  for (u32 y = 0; y < kBusySide; ++y) {
    for (u32 x = 0; x < kBusySide; ++x) {
      if (wall(x, y)) s.collision(cell_of(x, y), 1).tile(cell_of(x, y), 3);
    }
  }
  for (u32 p = 0; p < 4; ++p) {
    s.resource(1, p, static_cast<u16>(500 + 10 * p)).resource(2, p, static_cast<u16>(400 + 10 * p));
    s.resource(0, p, static_cast<u16>(300 + 10 * p));
  }
  for (u16 i = 0; i < kPlainStructures; ++i) {
    const u8 type = static_cast<u8>(i % kBusyStructureTypes);
    s.structure(i, stage_structure_record(0, type, structure_cell(i)));
  }
  for (u32 t = 0; t < kBusyTowns; ++t) {
    if (busy_town(t).first_unit + kTownCoreUnits + kTownExtraUnits <= units) plant_computer_town(s, busy_town(t), true);
  }
  // Monster spots east of the towns, each spawning raids in turn every 20 to
  // 40 seconds, and an ambush spot.
  plant_monster_spot(s, area_cell(7, 122, 36), 0x7, 20);
  plant_monster_spot(s, area_cell(7, 122, 44), 0x7, 30);
  plant_monster_spot(s, area_cell(7, 122, 52), 0x7, 40);
  plant_monster_spot(s, area_cell(7, 122, 60), 0, 0);
  for (const MoveOrder& o : synthetic_stage_busy_orders()) {
    if (o.slot >= units) break;
    // State 2 with a destination: a move order as a unit carries it.
    Bytes r = stage_unit_record(0, o.type, o.from, 2);
    // Food enough not to starve in 10,000 frames.
    put16(r, kFood, 0xFFFF);
    put16(r, kDestination, o.to);
    s.unit(o.slot, r);
  }
  u32 k = 0;
  for (u16 slot = kBusyWalkers; slot < units; ++slot) {
    if (busy_fighter_slot(slot) || busy_town_slot(slot)) continue;
    const Idle u = idle_unit(k);
    Bytes r = stage_unit_record(u.owner, kTypes[k % 5], u.cell, kIdleStates[k % std::size(kIdleStates)]);
    put16(r, kFood, 0xFFFF);
    s.unit(slot, r);
    ++k;
  }
  for (const Fighter& f : busy_fighters()) {
    if (f.slot >= units) break;
    Bytes r = stage_unit_record(f.owner, f.type, f.cell, kBusyIdle);
    put16(r, kFood, 0xFFFF);
    s.unit(f.slot, r);
  }
  s.unit_filler(0x6B);
  return s;
}

bool busy_town_slot(u16 slot) {
  return slot >= kBusyFirstTownUnit && slot < kBusyFirstTownUnit + 32 * kBusyTowns &&
         (slot - kBusyFirstTownUnit) % 32 < kTownCoreUnits + kTownExtraUnits;
}

bool busy_fighter_slot(u16 slot) { return slot >= kBusyWalkers && slot < kBusyUnits && slot % 32 >= 24; }

std::vector<Fighter> busy_fighters() {
  std::vector<Fighter> out;
  out.reserve(kBusyFighters);
  u32 pair = 0;
  for (u16 slot = kBusyWalkers; slot < kBusyUnits; slot = static_cast<u16>(slot + 2)) {
    if (!busy_fighter_slot(slot)) continue;
    out.push_back({slot, 0, kPlayerFighters[pair % std::size(kPlayerFighters)], fighter_cell(pair, false)});
    out.push_back({static_cast<u16>(slot + 1), 4, kMonsterFighters[(pair + pair / 6) % std::size(kMonsterFighters)],
                   fighter_cell(pair, true)});
    ++pair;
  }
  return out;
}

std::vector<MoveOrder> synthetic_stage_busy_orders() {
  std::vector<MoveOrder> orders;
  orders.reserve(kBusyWalkers);
  for (u16 i = 0; i < kBusyWalkers; ++i) orders.push_back({i, kTypes[i % 5], walker_from(i), walker_to(i)});
  return orders;
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_busy_image() {
  return playable_stage_image(synthetic_cd(), kBusyStageName, synthetic_stage_busy().bytes());
}

std::vector<ov_core::play_start::Planted> busy_projectiles() {
  std::vector<ov_core::play_start::Planted> out;
  out.reserve(kBusyProjectiles);
  for (u32 i = 0; i < kBusyLongFlights; ++i) {
    // Kinds 5 and 13 fly a straight line and land without a hit; shots cross
    // the map from west to east and east to west, each row its own height.
    ov_core::frame_combat::Launch l;
    l.kind = i % 2 == 0 ? 5 : 13;
    const u32 row = 8 + 2 * (i / 2) + (i % 2);
    const u32 west = 2 + i % 7;
    const u32 east = 250 - i % 5;
    l.source = i % 4 < 2 ? cell_of(west, row) : cell_of(east, row);
    l.target = i % 4 < 2 ? cell_of(east, 255 - row) : cell_of(west, 255 - row);
    l.mode = 1;
    l.amount = 10;
    l.offset_x = static_cast<u16>(4 * (i % 8));
    l.offset_y = static_cast<u16>(4 * (i % 5));
    out.push_back({i, l});
  }
  std::vector<u16> monsters;
  for (const Fighter& f : busy_fighters()) {
    if (f.owner != 0) monsters.push_back(f.slot);
  }
  for (u32 i = 0; i < kBusyHits; ++i) {
    // Shots of the monsters' fighters that hit where they land: every other
    // one on a unit without owner, the others on a structure of player 0.
    // Each flies from due south of its target, a cell further than the one
    // before, so one lands every frame or two.
    ov_core::frame_combat::Launch l;
    l.kind = kHittingKinds[i % std::size(kHittingKinds)];
    l.target = i % 2 == 0 ? idle_unit(kIdleOfPlayer + kIdleOfMonsters + i / 2).cell
                          : structure_cell(i / 2);
    l.source = static_cast<u16>(l.target + 256 * (2 + i));
    l.mode = 1;
    l.amount = monsters[i % monsters.size()];
    out.push_back({kBusyLongFlights + i, l});
  }
  return out;
}

ov_core::Status plant_busy_projectiles(ov_core::memory::MemoriaJogo& image) {
  for (const auto& p : busy_projectiles()) OV_TRY(ov_core::frame_combat::set(image, p.slot, p.launch));
  return {};
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_busy_image_in_battle(u16 units) {
  OV_ASSIGN(ov_core::memory::MemoriaJogo image,
            playable_stage_image(synthetic_cd(), kBusyStageName, synthetic_stage_busy(units).bytes()));
  OV_TRY(plant_busy_projectiles(image));
  return image;
}

ov_core::player::DeclaredInput busy_tick_input() {
  ov_core::player::DeclaredInput in;
  in.capture_sounds = true;
  return in;
}

}  // namespace ov_test
