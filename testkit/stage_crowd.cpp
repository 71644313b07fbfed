#include "testkit/stage_crowd.hpp"

#include <string_view>

#include "testkit/stage_file.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace crowd_stage {
namespace {

constexpr u16 kCrowdSide = 128;
// Walking types cycled over the crowd: no harvester (6), no machine or flyer (11 and up).
constexpr u8 kCrowdTypes[] = {0, 1, 2, 5, 9};

// Units stand every other cell in a 40 x 20 block in the west and are sent
// to a 25 x 32 block in the east, the order of the rows reversed so routes cross.
u16 crowd_from(u32 i) { return cell_of(4 + 2 * (i % 40), 4 + 2 * (i / 40)); }
u16 crowd_to(u32 i) { return cell_of(98 + i % 25, 110 - i / 25); }

bool crowd_wall(u32 x, u32 y) {
  // Three north-south walls, each with two gaps of two cells at different heights.
  if (x == 86) return !(y == 10 || y == 11 || y == 90 || y == 91);
  if (x == 92) return !(y == 50 || y == 51 || y == 120 || y == 121);
  if (x == 95) return !(y == 30 || y == 31 || y == 70 || y == 71);
  // Blocks scattered in the crowd's way.
  return x >= 84 && x < 86 && y % 16 < 6;
}

}  // namespace
}  // namespace crowd_stage

StageFile synthetic_stage_crowd() {
  using namespace crowd_stage;
  StageFile s;
  s.size(kCrowdSide, kCrowdSide).view_origin(0, 0, 0).view_origin(1, 64, 64).view_origin(2, 4, 4).view_origin(3, 6, 6);
  for (u32 y = 0; y < kCrowdSide; ++y) {
    for (u32 x = 0; x < kCrowdSide; ++x) {
      if (crowd_wall(x, y)) s.collision(cell_of(x, y), 1).tile(cell_of(x, y), 3);
    }
  }
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  // Structure types whose step does nothing; player 1's only belonging.
  s.structure(0, stage_structure_record(0, 1, cell_of(2, 60)));
  s.structure(1, stage_structure_record(0, 2, cell_of(2, 70)));
  s.structure(10, stage_structure_record(1, 1, cell_of(124, 4)));
  for (const MoveOrder& o : synthetic_stage_crowd_orders()) {
    // State 2 with a destination: a move order as a unit carries it.
    Bytes r = well_fed(stage_unit_record(0, o.type, o.from, 2));
    put16(r, 126, o.to);
    s.unit(o.slot, r);
  }
  s.unit_filler(0x3C);
  return s;
}

std::vector<MoveOrder> synthetic_stage_crowd_orders() {
  using namespace crowd_stage;
  std::vector<MoveOrder> orders;
  orders.reserve(kCrowdUnits);
  for (u16 i = 0; i < kCrowdUnits; ++i) orders.push_back({i, kCrowdTypes[i % 5], crowd_from(i), crowd_to(i)});
  return orders;
}

ov_core::Result<ov_core::memory::MemoriaJogo> synthetic_stage_crowd_image() {
  return playable_stage_image(synthetic_cd(), kMoveStageName, synthetic_stage_crowd().bytes());
}

}  // namespace ov_test
