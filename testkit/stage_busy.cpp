#include "testkit/stage_busy.hpp"

#include <string_view>

#include "combat/projectiles.hpp"
#include "state/unit_record.hpp"
#include "testkit/stage_ai.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace busy_stage {
namespace {

constexpr u16 kBusySide = 256;

// Unit record fields the stage plants.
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

// Types of the first two units without owner the planted shots hit: a
// vehicle and a caster.
constexpr u8 kVehicle = 13;
constexpr u8 kShotDead = 4;
// The monsters' fighter type whose shots hurt it most: three of them kill it.
constexpr u8 kKiller = 21;
// The unit without owner each planted shot on a unit hits, by its rank among
// those shots: the second shot the vehicle, the first, third and fourth the
// caster, then one unit each.
u32 hit_unit(u32 rank) { return rank == 1 ? 0 : rank < 4 ? 1 : rank - 2; }

// Projectile kinds that hit the cell they land on.
constexpr u8 kHittingKinds[] = {9, 17, 20, 21, 22, 23};

bool wall(u32 x, u32 y) {
  const u32 area = (x / kAreaWidth) + 2 * (y / kAreaHeight);
  if (area >= kWalkerAreas) return false;
  const u32 lx = x % kAreaWidth;
  const u32 ly = y % kAreaHeight;
  return lx == kWallX && ly >= kWallFirst && ly <= kWallLast && ly != kGapFirst && ly != kGapFirst + 1;
}

// Units at work the stage plants among player 0's idle ones (the first
// idle slots), each in a state that lasts past the first frames, so that every
// state the unit step runs is run in the measured ticks. They stand in the
// south-west area's free rows below the idle units, and their work lies in
// the area's south rows or among the structures of the south-east area: a
// long way to go before they get there.
constexpr u8 kTurning = 3;
constexpr u8 kWorking = 5;
constexpr u8 kAtRest = 6;
constexpr u8 kEntering = 13;
constexpr u8 kPicking = 16;
constexpr u8 kDropping = 17;
constexpr u8 kDelivering = 18;
constexpr u8 kUnloading = 20;
constexpr u8 kByDoor = 21;
constexpr u8 kLayingTraps = 22;
constexpr u8 kSpying = 23;
constexpr u8 kCasting = 24;
constexpr u8 kFrozen = 1;  // the lasting effect that holds a unit still
constexpr u8 kTrapper = 14;

// Unit record fields the work orders set.
constexpr u32 kCapacity = 12;
constexpr u32 kHunger = 116;  // frames counted in the current hunger period
constexpr u32 kHome = 124;
constexpr u32 kDepot = 128;
constexpr u32 kMode = 130;
constexpr u32 kKind = 132;
constexpr u32 kStep = 137;
constexpr u32 kTrapPhases = 166;
constexpr u32 kTrapPhaseFrames = 168;
constexpr u32 kWorkSite = 178;  // the work's cell, a trap's or a door's
constexpr u32 kTargetKind = 183;
constexpr u32 kOrderTarget = 184;
constexpr u32 kTargetStructure = 192;
constexpr u32 kStock = 218;  // traps carried, or a caster's mana
constexpr u32 kSpell = 244;
constexpr u8 kToCell = 1;
constexpr u8 kToStructure = 2;
constexpr u16 kHungerPeriod = 3000;  // the synthetic CD's unit types keep the engine's default

// Object codes of sacks of resources 0 and 1, and the pile they lie in.
constexpr u8 kSacks0 = 66;
constexpr u8 kFoodSacks = 67;
constexpr u8 kPile = 5;
constexpr u8 kRipeField = 52;

u16 special_cell(u32 i) { return area_cell(kIdleArea, 4 + 3 * (i % 20), 18 + 3 * (i / 20)); }
// A ripe field of 4 x 4 cells in the area's south rows.
constexpr u32 kFieldSide = 4;
u16 field_cell(u32 x, u32 y) { return area_cell(kIdleArea, 80 + x, 52 + y); }
// Hungry units: the free rows south of the walkers of the area north of the
// structures, some twenty cells from player 0's nearest caves.
u16 hungry_cell(u32 i) { return area_cell(5, 29 + 4 * i, 61); }
// Sack piles in the area's south rows.
u16 sacks_cell(u32 i) { return area_cell(kIdleArea, 20 + 4 * i, 56); }
// Structures of player 0 near the west and north edges of the structure
// block, by slot: a dwelling, a barracks, a hangar, caves (none of them one
// the planted shots hit).
constexpr u16 kDwelling = 441;
constexpr u16 kBarracks = 882;
constexpr u16 kHangar = 756;
constexpr u16 kCave = 69;
constexpr u16 kRobbedCave = 25;

// The planted units at work, in slot order among the idle ones.
constexpr u32 kAtRestUnits = 16;
constexpr u32 kTurningUnits = 4;
constexpr u32 kOtherSpecials = 13;
constexpr u32 kSpecials = kAtRestUnits + kTurningUnits + kOtherSpecials;

Bytes special_record(u32 i, u32& frozen) {
  frozen = 1;
  const u16 at = special_cell(i);
  if (i < kAtRestUnits) {
    // At rest under a freeze that ends in turn over the first 64 frames: one
    // of them comes to rest every four frames.
    frozen = 1 + 4 * i;
    return well_fed(stage_unit_record(0, kTypes[i % 5], at, kAtRest));
  }
  if (i < kAtRestUnits + kTurningUnits) {
    // Trappers turning round from the far side, a notch every four frames,
    // one after another as their freezes end.
    const u32 t = i - kAtRestUnits;
    frozen = 1 + 16 * t;
    Bytes r = well_fed(stage_unit_record(0, kTrapper, at, kTurning));
    r[ov_core::unit::kWantedDirection.offset] = static_cast<u8>(1 + 2 * (i % 4));
    r[ov_core::unit::kDirection.offset] = static_cast<u8>(9 + 2 * (i % 4));
    return r;
  }
  const u32 j = i - kAtRestUnits - kTurningUnits;
  const auto fed = [&](u8 owner, u8 type, u8 state, u16 to) {
    Bytes r = well_fed(stage_unit_record(owner, type, at, state));
    put16(r, ov_core::unit::kDestination.offset, to);
    return r;
  };
  switch (j) {
    case 0: {  // a colonist going into a dwelling
      Bytes r = fed(0, 9, kEntering, structure_cell(kDwelling));
      put16(r, kTargetStructure, kDwelling);
      return r;
    }
    case 1: {  // a soldier going into a barracks
      Bytes r = fed(0, 0, kEntering, structure_cell(kBarracks));
      put16(r, kTargetStructure, kBarracks);
      return r;
    }
    case 2: {  // a soldier going into a hangar by its door
      const u16 door = static_cast<u16>(structure_cell(kHangar) + 0x303);
      Bytes r = fed(0, 0, kByDoor, door);
      put16(r, kTargetStructure, kHangar);
      put16(r, kWorkSite, door);
      return r;
    }
    case 3: {  // a field worker on its way to pick up food sacks
      Bytes r = fed(0, 5, kPicking, sacks_cell(1));
      put16(r, kCapacity, 3);
      put16(r, kWorkSite, sacks_cell(1));
      put16(r, kDepot, kDwelling);
      r[kMode] = kToStructure;
      put16(r, kKind, 1);
      return r;
    }
    case 4: {  // a field worker taking its load into a dwelling
      Bytes r = fed(0, 5, kDropping, structure_cell(kDwelling));
      put16(r, kCapacity, 3);
      put16(r, kDepot, kDwelling);
      put16(r, kHome, at);
      r[kMode] = kToStructure;
      put16(r, kKind, 1);
      return r;
    }
    case 5: {  // a gatherer carrying sacks of resource 0 to the dwelling
      Bytes r = fed(0, 6, kDelivering, sacks_cell(0));
      put16(r, kCapacity, 2);
      put16(r, kWorkSite, sacks_cell(0));
      put16(r, kDepot, kDwelling);
      r[kMode] = kToStructure;
      put16(r, kKind, 0);
      return r;
    }
    case 6: {  // a cave transport taking resource 0 out of a cave to a drop cell
      Bytes r = fed(0, 5, kUnloading, structure_cell(kCave));
      put16(r, kCapacity, 2);
      put16(r, kWorkSite, structure_cell(kCave));
      put16(r, kDepot, sacks_cell(2));
      put16(r, kTargetStructure, kCave);
      r[kMode] = kToCell;
      put16(r, kKind, 0);
      return r;
    }
    case 7:
    case 8: {  // idle, hungry within the first frames, some twenty cells from a cave
      Bytes r = stage_unit_record(0, 0, hungry_cell(j - 7), kBusyIdle);
      put16(r, ov_core::unit::kFood.offset, 1);
      put16(r, kHunger, static_cast<u16>(kHungerPeriod - 3 - j));
      frozen = 0;
      return r;
    }
    case 9: {  // a trapper with four trap cells queued after its first
      const u16 first = sacks_cell(4);
      Bytes r = fed(0, kTrapper, kLayingTraps, first);
      put16(r, kHome, at);
      put16(r, kWorkSite, first);
      for (u32 q = 0; q < 4; ++q) put16(r, ov_core::unit::kQueue.offset + 2 * q, static_cast<u16>(first + 2 * (q + 1)));
      put16(r, ov_core::unit::kQueued.offset, 4);
      r[kStock] = 5;
      r[kTrapPhases] = 4;
      r[kTrapPhaseFrames] = 3;
      return r;
    }
    case 10: {  // player 2's spy, sent to steal resource 0 from a cave of player 0
      Bytes r = fed(2, 8, kSpying, structure_cell(kRobbedCave));
      put16(r, kTargetStructure, kRobbedCave);
      put16(r, ov_core::unit::kQueue.offset, 0);
      return r;
    }
    case 11: {  // a field worker on its way to harvest a field, for the dwelling
      const u16 site = field_cell(1, 1);
      Bytes r = fed(0, 5, kWorking, site);
      put16(r, kCapacity, 3);
      put16(r, kWorkSite, site);
      put16(r, kDepot, kDwelling);
      r[kMode] = kToStructure;
      put16(r, kKind, 1);
      r[kStep] = 0;
      return r;
    }
    default: {  // a caster at its spell, aimed at a cell of the south rows
      Bytes r = fed(0, 4, kCasting, at);
      r[kSpell] = 4;
      r[kTargetKind] = 5;
      put16(r, kOrderTarget, sacks_cell(8));
      r[kStock] = 200;
      return r;
    }
  }
}

}  // namespace
}  // namespace busy_stage

StageFile synthetic_stage_busy(u16 units) {
  using namespace busy_stage;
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
  for (u32 y = 0; y < kFieldSide; ++y) {
    for (u32 x = 0; x < kFieldSide; ++x) s.terrain_class(field_cell(x, y), kRipeField);
  }
  // The sack piles the workers go to.
  for (u32 i = 0; i < 3; ++i)
    s.terrain_class(sacks_cell(i), i == 1 ? kFoodSacks : kSacks0).object(sacks_cell(i), kPile);
  for (const MoveOrder& o : synthetic_stage_busy_orders()) {
    if (o.slot >= units) break;
    // State 2 with a destination: a move order as a unit carries it.
    Bytes r = well_fed(stage_unit_record(0, o.type, o.from, 2));
    put16(r, ov_core::unit::kDestination.offset, o.to);
    s.unit(o.slot, r);
  }
  u32 k = 0;
  for (u16 slot = kBusyWalkers; slot < units; ++slot) {
    if (busy_fighter_slot(slot) || busy_town_slot(slot)) continue;
    if (k < kSpecials) {
      u32 frozen = 0;
      s.unit(slot, special_record(k++, frozen));
      continue;
    }
    const Idle u = idle_unit(k);
    // The first unit without owner the planted shots hit is a vehicle, which
    // one shot destroys: its slot is empty from the first frames on. The
    // second, a caster, dies of three shots before the tenth frame.
    const u32 n = k - kIdleOfPlayer - kIdleOfMonsters;
    const u8 type = k < kIdleOfPlayer + kIdleOfMonsters || n > 1 ? kTypes[k % 5] : n == 0 ? kVehicle : kShotDead;
    Bytes r = well_fed(stage_unit_record(u.owner, type, u.cell, kIdleStates[k % std::size(kIdleStates)]));
    s.unit(slot, r);
    ++k;
  }
  for (const Fighter& f : busy_fighters()) {
    if (f.slot >= units) break;
    Bytes r = well_fed(stage_unit_record(f.owner, f.type, f.cell, kBusyIdle));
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
  using namespace busy_stage;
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
  using namespace busy_stage;
  std::vector<MoveOrder> orders;
  orders.reserve(kBusyWalkers);
  for (u16 i = 0; i < kBusyWalkers; ++i) orders.push_back({i, kTypes[i % 5], walker_from(i), walker_to(i)});
  return orders;
}

std::vector<ov_core::play_start::LastingEffect> busy_effects(u16 units) {
  using namespace busy_stage;
  std::vector<ov_core::play_start::LastingEffect> out;
  u32 k = 0;
  for (u16 slot = kBusyWalkers; slot < units && k < kSpecials; ++slot) {
    if (busy_fighter_slot(slot) || busy_town_slot(slot)) continue;
    u32 frozen = 0;
    special_record(k++, frozen);
    if (frozen != 0) out.push_back({slot, kFrozen, frozen});
  }
  return out;
}

namespace busy_stage {
namespace {

ov_core::Result<ov_core::memory::MemoriaJogo> busy_image(u16 units) {
  OV_ASSIGN(ov_core::memory::MemoriaJogo image,
            playable_stage_image(synthetic_cd(), kBusyStageName, synthetic_stage_busy(units).bytes()));
  const std::string effects = ov_core::play_start::describe_effects(busy_effects(units));
  const auto planted = ov_core::play_start::plant_effects(image, effects);
  if (!planted) return ov_core::unported("busy stage effects", 0);
  return image;
}

}  // namespace
}  // namespace busy_stage

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_busy_image() {
  return busy_stage::busy_image(kBusyUnits);
}

std::vector<ov_core::play_start::Planted> busy_projectiles() {
  using namespace busy_stage;
  std::vector<ov_core::play_start::Planted> out;
  out.reserve(kBusyProjectiles);
  for (u32 i = 0; i < kBusyLongFlights; ++i) {
    // Kinds 5 and 13 fly a straight line and land without a hit; shots cross
    // the map from west to east and east to west, each row its own height.
    ov_core::projectiles::Launch l;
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
  u16 killer = 0;
  for (const Fighter& f : busy_fighters()) {
    if (f.owner != 0) monsters.push_back(f.slot);
    if (f.owner != 0 && f.type == kKiller && killer == 0) killer = f.slot;
  }
  for (u32 i = 0; i < kBusyHits; ++i) {
    // Shots of the monsters' fighters that hit where they land: every other
    // one on a unit without owner, the others on a structure of player 0.
    // Each flies from due south of its target, a cell further than the one
    // before, so one lands every frame or two.
    ov_core::projectiles::Launch l;
    l.kind = kHittingKinds[i % std::size(kHittingKinds)];
    l.target = i % 2 == 0 ? idle_unit(kIdleOfPlayer + kIdleOfMonsters + hit_unit(i / 2)).cell : structure_cell(i / 2);
    l.source = static_cast<u16>(l.target + 256 * (2 + i));
    l.mode = 1;
    l.amount = i % 2 == 0 && hit_unit(i / 2) == 1 ? killer : monsters[i % monsters.size()];
    out.push_back({kBusyLongFlights + i, l});
  }
  return out;
}

ov_core::Status plant_busy_projectiles(ov_core::memory::MemoriaJogo& image) {
  for (const auto& p : busy_projectiles()) OV_TRY(ov_core::projectiles::set(image, p.slot, p.launch));
  return {};
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_busy_image_in_battle(u16 units) {
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, busy_stage::busy_image(units));
  OV_TRY(plant_busy_projectiles(image));
  return image;
}

ov_core::player::DeclaredInput busy_tick_input() {
  ov_core::player::DeclaredInput in;
  in.capture_sounds = true;
  return in;
}

}  // namespace ov_test
