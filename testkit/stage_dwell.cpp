#include "testkit/stage_dwell.hpp"

#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace dwell_stage {
namespace {

struct DwellBuilding {
  u16 slot;
  u8 owner;
  u8 type;
  u16 cell;
};
// A dwelling and a barracks of player 0, a dwelling of nobody's, and player
// 1's structure; their steps do nothing.
constexpr DwellBuilding kDwellStructures[] = {
    {0, 0, 1, cell_of(7, 6)},
    {1, 0, 2, cell_of(7, 10)},
    {2, 200, 1, cell_of(15, 10)},
    {10, 1, 1, cell_of(28, 28)},
};

// Colonists into the dwelling, a worker into the barracks, a colonist into
// the structure nobody owns.
constexpr EntryOrder kDwellOrders[] = {
    {0, 9, cell_of(5, 5), 0},
    {1, 9, cell_of(5, 7), 0},
    {2, 0, cell_of(5, 10), 1},
    {3, 9, cell_of(13, 10), 2},
};

// A harvester vehicle carrying food, idle until the player double-clicks it:
// it takes its load to the food sacks lying near it and puts it down there.
constexpr u16 kCarrierSlot = 4;
constexpr u8 kHarvester = 13;
constexpr u16 kCarrierCell = cell_of(12, 4);
constexpr u16 kFoodPile = cell_of(15, 3);
constexpr u8 kDwellFoodSacks = 67;  // the object code of a sack of resource 1
constexpr u8 kPileSacks = 2;
constexpr u16 kCarrierLoad = 3;

constexpr u16 kDwellBuilt = 300;  // the full progress the synthetic CD's initialisation file gives every type
constexpr u16 kCarried = 5;       // what a unit's bag holds

// One unit of resource `kind` more in a unit record's bag (+10).
void carry(Bytes& r, u16 kind) {
  const u16 count = ov_core::le::u16_at(r.data() + 10);
  put16(r, 10, static_cast<u16>(count + 1));
  put16(r, 16 + 2u * count, kind);
  r[76 + count] = 2;
  put16(r, 112, static_cast<u16>(count + 1));
}

}  // namespace
}  // namespace dwell_stage

StageFile synthetic_stage_dwell() {
  using namespace dwell_stage;
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  for (const DwellBuilding& b : kDwellStructures) {
    Bytes r = stage_structure_record(b.owner, b.type, b.cell);
    put16(r, 10, kDwellBuilt);  // finished: the progress of its type's hit points
    give_room(r);
    if (b.type == 2) {
      // The barracks recruits a unit of type 1 once a colonist works there.
      r[116] = 1;                     // order running
      r[123] = 1;                     // the unit type recruited
      put16(r, 124, cell_of(9, 14));  // where the recruit walks to
      r[140] = 1;                     // progress started
    }
    s.structure(b.slot, r);
  }
  for (const EntryOrder& o : kDwellOrders) {
    // Idle until the player sends it in.
    Bytes r = stage_unit_record(0, o.type, o.from);
    put16(r, 4, kSyntheticFoodReserve);  // food enough for the whole stage
    put16(r, 12, kCarried);
    if (o.type != 9) {
      carry(r, 2);
      carry(r, 1);
      carry(r, 2);
    }
    s.unit(o.slot, r);
  }
  Bytes carrier = stage_unit_record(0, kHarvester, kCarrierCell);
  put16(carrier, 4, kSyntheticFoodReserve);
  put16(carrier, 12, kCarried);
  for (u16 i = 0; i < kCarrierLoad; ++i) carry(carrier, 1);
  s.unit(kCarrierSlot, carrier);
  s.terrain_class(kFoodPile, kDwellFoodSacks).object(kFoodPile, kPileSacks);
  s.unit_filler(0x3C);
  return s;
}

std::vector<EntryOrder> synthetic_stage_dwell_orders() {
  return {std::begin(dwell_stage::kDwellOrders), std::end(dwell_stage::kDwellOrders)};
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_dwell_image() {
  const SyntheticCd cd = synthetic_cd();
  return playable_stage_image(cd, kDwellStageName, cd.monde07);
}

}  // namespace ov_test
