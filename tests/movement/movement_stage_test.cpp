// The synthetic CD's MONDE04.ETA in play: walking units of several types
// ordered across a map with a blocked ridge step a thousand frames whole, give
// the same image in every execution mode frame by frame, and every unit ends
// on its destination or has given its order up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_move.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/world.hpp"

namespace movement_stage_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

constexpr u32 kFrames = 1000;

// Where a unit stands at the end of the run.
struct UnitEnd {
  u8 state = 0;
  u16 cell = 0;
  u16 destination = 0;
};

struct MoveRun {
  std::vector<std::string> digests;  // frame 0 is the start phase
  std::vector<ov_core::u64> revisions;
  std::vector<UnitEnd> units;  // per order of the stage
  std::optional<std::string> error;
};

MoveRun run(u32 mode, u32 rules = 0) {
  MoveRun r;
  auto image = ov_test::synthetic_stage_move_image();
  if (!image) {
    r.error = "image: " + image.error().display();
    return r;
  }
  ov_test::StageRun ran = ov_test::run_stage(std::move(*image), mode, rules, kFrames);
  r.digests = std::move(ran.digests);
  r.revisions = std::move(ran.revisions);
  r.error = std::move(ran.error);
  if (r.error) return r;
  const auto& mem = *ran.last;
  const auto table = mem.u32(ov_core::memory_map::kUnitTablePtr);
  if (!table) {
    r.error = "unit table: " + table.error().display();
    return r;
  }
  for (const ov_test::MoveOrder& o : ov_test::synthetic_stage_move_orders()) {
    const u32 u = *table + ov_core::unit::kSize * o.slot;
    UnitEnd e;
    e.state = mem.u8(u + ov_core::unit::kState.offset).value_or(0);
    e.cell = mem.u16(u + ov_core::unit::kCell.offset).value_or(0);
    e.destination = mem.u16(u + ov_core::unit::kDestination.offset).value_or(0);
    r.units.push_back(e);
  }
  return r;
}

TEST(MovementStage, TheStageHoldsOnlyWalkingLowUnitsWithOrders) {
  const auto population = ov_test::synthetic_stage_move_population();
  for (const auto& [type, count] : population[0].units) {
    EXPECT_LT(type, 11) << "unit type " << +type;  // no machine or flyer: no engine sound
    EXPECT_NE(type, 6) << "a harvester's order depends on the ground";
  }
  EXPECT_TRUE(population[1].units.empty());  // player 1 is out from the load
  u32 moving = 0;
  for (const ov_test::MoveOrder& o : ov_test::synthetic_stage_move_orders()) moving += o.from != o.to ? 1u : 0u;
  EXPECT_GE(moving, 5u);
}

// Steps the stage in mode 0 and checks every unit reached or gave up its
// destination, then steps it in modes 1 and 2 and checks every frame alike.
// Returns how many units stand idle on their ordered cell.
u32 check_stage(u32 rules) {
  const MoveRun first = run(0, rules);
  EXPECT_FALSE(first.error) << *first.error;
  if (first.error || first.digests.size() != kFrames + 1) return 0;

  const auto orders = ov_test::synthetic_stage_move_orders();
  EXPECT_EQ(first.units.size(), orders.size());
  if (first.units.size() != orders.size()) return 0;
  u32 moved = 0;
  u32 reached_all = 0;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const UnitEnd& e = first.units[i];
    EXPECT_NE(e.state, 0) << "unit " << orders[i].slot << " is gone";
    EXPECT_NE(e.state, 4) << "unit " << orders[i].slot << " is dying";
    // Reached: on the ordered cell. Given up: the order no longer leads
    // elsewhere (the destination is the unit's own cell).
    const bool reached = e.cell == orders[i].to;
    const bool gave_up = e.destination == e.cell;
    EXPECT_TRUE(reached || gave_up) << "unit " << orders[i].slot << " at " << e.cell << " still heading for "
                                    << e.destination << " (ordered to " << orders[i].to << ")";
    if (e.cell != orders[i].from) ++moved;
    if (reached && e.state == 7) ++reached_all;
  }
  EXPECT_GE(moved, 4u) << "the orders did not move the units";

  for (const u32 mode : {1u, 2u}) {
    const MoveRun other = run(mode, rules);
    EXPECT_FALSE(other.error) << "mode " << mode << ": " << *other.error;
    if (other.error || other.digests.size() != first.digests.size()) return 0;
    for (u32 f = 0; f <= kFrames; ++f) {
      EXPECT_EQ(other.digests[f], first.digests[f]) << "mode " << mode << " frame " << f;
      EXPECT_EQ(other.revisions[f], first.revisions[f]) << "mode " << mode << " frame " << f;
      if (other.digests[f] != first.digests[f] || other.revisions[f] != first.revisions[f]) return 0;
    }
  }
  return reached_all;
}

TEST(MovementStage, UnitsReachOrGiveUpTheirDestinationsAlikeInEveryMode) {
  // Every destination of this stage is open ground joined to the start through
  // a gap in the ridge: with the legacy path finder each unit arrives and
  // stands idle.
  EXPECT_EQ(check_stage(0), ov_test::synthetic_stage_move_orders().size());
}

TEST(MovementStage, TheModernPathFinderMovesTheSameOrdersAlikeInEveryMode) {
  // Rules bit 0: the modern path finder plans and follows the same orders, and
  // every unit arrives as well.
  EXPECT_EQ(check_stage(1), ov_test::synthetic_stage_move_orders().size());
}

}  // namespace

}  // namespace movement_stage_test
