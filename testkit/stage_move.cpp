#include "testkit/stage_move.hpp"

#include <string_view>

#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace move_stage {
namespace {

// Walking units of types 0, 1, 2, 5 and 9 with orders across the map; no
// harvester (type 6), no machine or flyer (11 and up).
constexpr MoveOrder kMoveOrders[] = {
    {0, 0, cell_of(6, 6), cell_of(26, 8)},  {1, 0, cell_of(8, 6), cell_of(24, 20)},
    {2, 1, cell_of(6, 8), cell_of(22, 14)}, {3, 2, cell_of(10, 8), cell_of(10, 26)},
    {4, 5, cell_of(8, 10), cell_of(20, 4)}, {5, 9, cell_of(12, 12), cell_of(27, 15)},
    {6, 1, cell_of(6, 14), cell_of(6, 14)},
};

struct MoveBuilding {
  u16 slot;
  u8 owner;
  u8 type;
  u16 cell;
};
// Structure types whose step does nothing.
constexpr MoveBuilding kMoveStructures[] = {
    {0, 0, 1, cell_of(3, 3)},
    {1, 0, 2, cell_of(3, 20)},
    {10, 1, 1, cell_of(28, 28)},
};

}  // namespace
}  // namespace move_stage

StageFile synthetic_stage_move() {
  using namespace move_stage;
  StageFile s;
  s.size(32, 32).view_origin(0, 0, 0).view_origin(1, 16, 16).view_origin(2, 4, 4).view_origin(3, 6, 6);
  // A blocked ridge down the middle of the map with a gap in the north and
  // one in the south.
  for (u32 y = 6; y < 24; ++y) {
    if (y == 11 || y == 12) continue;
    s.collision(cell_of(16, y), 1).tile(cell_of(16, y), 3);
  }
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  for (const MoveBuilding& b : kMoveStructures) s.structure(b.slot, stage_structure_record(b.owner, b.type, b.cell));
  for (const MoveOrder& o : kMoveOrders) {
    // State 2 with a destination: a move order as a unit carries it.
    Bytes r = stage_unit_record(0, o.type, o.from, 2);
    // Food enough not to starve on the way.
    put16(r, 4, kSyntheticFoodReserve);
    put16(r, 126, o.to);
    s.unit(o.slot, r);
  }
  s.unit_filler(0x3C);
  return s;
}

std::vector<MoveOrder> synthetic_stage_move_orders() {
  return {std::begin(move_stage::kMoveOrders), std::end(move_stage::kMoveOrders)};
}

std::array<StagePopulation, 2> synthetic_stage_move_population() {
  return {StagePopulation{{{0, 2}, {1, 2}, {2, 1}, {5, 1}, {9, 1}}, {{1, 1}, {2, 1}}}, StagePopulation{{}, {{1, 1}}}};
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_move_image() {
  const SyntheticCd cd = synthetic_cd();
  return playable_stage_image(cd, kMoveStageName, cd.monde04);
}

}  // namespace ov_test
