#include "testkit/stage_harvest.hpp"

#include "state/unit_record.hpp"
#include "testkit/stage_file.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace harvest_stage {
namespace {

constexpr u32 kCampSide = 40;
constexpr u32 kCampsPerRow = 6;
constexpr u32 kMines = 20;                           // the mine table's entries
constexpr u32 kCampUnits = kHarvestCampWorkers + 2;  // the workers and two colonists

// Work modes: a drop cell, or a structure's stock.
constexpr u8 kToCell = 1;
constexpr u8 kToStructure = 2;

// Object codes: a ripe field, sacks of resources 0 and 1.
constexpr u8 kRipeField = 52;
constexpr u8 kSacks0 = 66;
constexpr u8 kHarvestFoodSacks = 67;
constexpr u8 kPile = 5;
constexpr u16 kMineLeft = 595;  // the terrain of a mine's two top cells
constexpr u16 kMineRight = 596;

// Unit record fields a worker's order sets.
constexpr u32 kHunger = 116;  // frames counted in the current hunger period
constexpr u32 kCapacity = 12;
constexpr u32 kDepot = 128;
constexpr u32 kMode = 130;
constexpr u32 kKind = 132;
constexpr u32 kStep = 137;
constexpr u32 kWorkSite = 178;
constexpr u32 kTarget = 192;

constexpr u8 kWorking = 5;
constexpr u8 kDelivering = 18;
constexpr u8 kUnloading = 20;
constexpr u8 kLodged = 14;
constexpr u8 kHarvestFrozen = 1;  // the lasting effect that holds a unit still

// The hunger period of every unit type of the synthetic CD (its unit types
// keep the engine's default).
constexpr u16 kHungerPeriod = 3000;

struct Camp {
  u32 x0, y0;
  u16 cave, depot, dock;  // structure slots: two caves and a depot
  u16 first_unit;         // unit slots: the workers, then the two colonists
  bool mine;
  u16 cell(u32 x, u32 y) const { return cell_of(x0 + x, y0 + y); }
};

// A worker of player 0 on `from` in `state`, sent to `site`, carrying up to
// `capacity` units of `kind` to `depot` by work mode `mode`.
Bytes worker(u8 type, u16 from, u8 state, u16 site, u16 capacity, u16 kind, u8 mode, u16 depot) {
  Bytes r = well_fed(stage_unit_record(0, type, from, state));
  put16(r, kCapacity, capacity);
  put16(r, ov_core::unit::kDestination.offset, site);
  put16(r, kWorkSite, site);
  put16(r, kDepot, depot);
  r[kMode] = mode;
  put16(r, kKind, kind);
  r[kStep] = 0;
  return r;
}

// A worker whose food runs out `after` frames into the stage: its last
// hunger period ends then, and with an empty reserve it goes to eat.
Bytes hungry(Bytes r, u16 after) {
  put16(r, ov_core::unit::kFood.offset, 1);
  put16(r, kHunger, static_cast<u16>(kHungerPeriod - after));
  return r;
}

void plant_camp(StageFile& s, const Camp& c) {
  // The field, the sack piles and the mine.
  for (u32 y = 4; y < 12; ++y) {
    for (u32 x = 4; x < 12; ++x) s.terrain_class(c.cell(x, y), kRipeField);
  }
  for (u32 x = 4; x < 9; ++x) s.terrain_class(c.cell(x, 30), kSacks0).object(c.cell(x, 30), kPile);
  for (u32 x = 30; x < 35; ++x) s.terrain_class(c.cell(x, 30), kHarvestFoodSacks).object(c.cell(x, 30), kPile);
  if (c.mine) {
    s.tile(c.cell(30, 4), kMineLeft).tile(c.cell(31, 4), kMineRight);
    s.mine(c.cell(30, 4), 500);
  }
  // Two caves, each with a colonist living in it, and the depot.
  const auto cave = [&](u16 slot, u16 cell, u16 colonist) {
    Bytes r = stage_structure_record(0, 3, cell);
    house_unit(r, colonist);
    s.structure(slot, r);
    s.unit(colonist, well_fed(stage_unit_record(0, 9, cell, kLodged)));
  };
  cave(c.cave, c.cell(20, 20), static_cast<u16>(c.first_unit + kHarvestCampWorkers));
  cave(c.dock, c.cell(28, 34), static_cast<u16>(c.first_unit + kHarvestCampWorkers + 1));
  s.structure(c.depot, stage_structure_record(0, 1, c.cell(14, 20)));

  u16 slot = c.first_unit;
  const auto add = [&](Bytes r) { s.unit(slot++, std::move(r)); };
  // Field workers, into the depot.
  for (u32 i = 0; i < 3; ++i) {
    Bytes r = worker(5, c.cell(6 + 2 * i, 14), kWorking, c.cell(5 + 2 * i, 6), 3, 1, kToStructure, c.depot);
    add(i == 0 ? hungry(std::move(r), 200) : std::move(r));
  }
  // Harvester vehicles: one unloads through the cave's entrance, the other
  // drops its load as sacks on a cell.
  add(worker(13, c.cell(4, 17), kWorking, c.cell(5, 9), 4, 1, kToStructure, c.cave));
  add(worker(13, c.cell(7, 17), kWorking, c.cell(9, 9), 4, 1, kToCell, c.cell(12, 26)));
  // Miners, into the depot; without a mine they work the field.
  for (u32 i = 0; i < 2; ++i) {
    if (c.mine) {
      Bytes r = worker(7, c.cell(28 + 2 * i, 10), kWorking, c.cell(30, 4), 3, 2, kToStructure, c.depot);
      add(i == 0 ? hungry(std::move(r), 500) : std::move(r));
    } else {
      add(worker(5, c.cell(28 + 2 * i, 10), kWorking, c.cell(8 + i, 11), 3, 1, kToStructure, c.depot));
    }
  }
  // Gatherers carrying resource 0, into the depot.
  for (u32 i = 0; i < 2; ++i) {
    Bytes r = worker(6, c.cell(10 + 2 * i, 27), kDelivering, c.cell(6, 30), 2, 0, kToStructure, c.depot);
    add(i == 0 ? hungry(std::move(r), 700) : std::move(r));
  }
  // A heavy transport carrying food, docking at the second cave.
  add(worker(13, c.cell(30, 25), kDelivering, c.cell(32, 30), 3, 1, kToStructure, c.dock));
  // A cave transport taking resource 0 out to a drop cell beside the gatherers' sacks.
  Bytes carrier = worker(5, c.cell(24, 22), kUnloading, c.cell(20, 20), 2, 0, kToCell, c.cell(8, 34));
  put16(carrier, kTarget, c.cave);
  add(hungry(std::move(carrier), 350));
}

}  // namespace
}  // namespace harvest_stage

StageFile synthetic_stage_harvest(u32 camps) {
  using namespace harvest_stage;
  StageFile s;
  if (camps <= 1) {
    s.size(kCampSide, kCampSide);
  } else {
    s.size(256, 256);
  }
  s.view_origin(0, 0, 0).view_origin(1, 20, 20).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.resource(1, 0, 200).resource(2, 0, 100).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  const u32 n = camps == 0 ? 1 : camps;
  for (u32 k = 0; k < n; ++k) {
    const Camp c{kCampSide * (k % kCampsPerRow),
                 kCampSide * (k / kCampsPerRow),
                 static_cast<u16>(3 * k),
                 static_cast<u16>(3 * k + 1),
                 static_cast<u16>(3 * k + 2),
                 static_cast<u16>(kCampUnits * k),
                 k < kMines};
    plant_camp(s, c);
  }
  // Player 1's structure, in the last cell row of the map.
  const u16 edge = camps <= 1 ? static_cast<u16>(kCampSide - 2) : 254;
  s.structure(999, stage_structure_record(1, 1, cell_of(edge, edge)));
  s.unit_filler(0x5A);
  return s;
}

std::vector<ov_core::play_start::LastingEffect> harvest_effects(u32 camps) {
  using namespace harvest_stage;
  std::vector<ov_core::play_start::LastingEffect> out;
  const u32 n = camps == 0 ? 1 : camps;
  for (u32 k = 0; k < n; ++k) {
    for (u32 i = 0; i < kHarvestCampWorkers; ++i) {
      out.push_back({static_cast<u16>(kCampUnits * k + i), kHarvestFrozen, 1});
    }
  }
  return out;
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_harvest_image(u32 camps) {
  const SyntheticCd cd = synthetic_cd();
  OV_ASSIGN(ov_core::memory::MemoriaJogo image,
            playable_stage_image(cd, kHarvestStageName, synthetic_stage_harvest(camps).bytes()));
  const std::string effects = ov_core::play_start::describe_effects(harvest_effects(camps));
  const auto planted = ov_core::play_start::plant_effects(image, effects);
  if (!planted) return ov_core::unported("harvest stage effects", 0);
  return image;
}

}  // namespace ov_test
