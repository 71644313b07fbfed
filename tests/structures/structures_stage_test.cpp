// The synthetic CD's MONDE09.ETA played with the player at the machine: a
// structure of every type at work in one town. The dwelling grows a colonist
// from the food brought in, the research structure counts its scientists,
// the learning structure teaches its spell, the structure sold before the
// stage began lets its colonist out and is taken down, the hospital heals
// its patient, the workshop launches the machine it ordered, the hangar
// sends out the one it kept, the run of gates opens, the turrets fire at the
// monsters and the type-20 structure grows.
#include <gtest/gtest.h>

#include "frame/tick_routines.hpp"
#include "input/host_input.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_structures.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/census.hpp"
#include "world/world.hpp"

namespace structures_stage_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

constexpr u32 kFrames = 600;

u8 unit8(const MemoriaJogo& m, u32 slot, u32 offset) { return *m.u8(*mm::unit_record(m, slot) + offset); }
u16 unit16(const MemoriaJogo& m, u32 slot, u32 offset) { return *m.u16(*mm::unit_record(m, slot) + offset); }
u8 structure8(const MemoriaJogo& m, u32 s, u32 offset) { return *m.u8(*mm::structure_record(s) + offset); }
u16 structure16(const MemoriaJogo& m, u32 s, u32 offset) { return *m.u16(*mm::structure_record(s) + offset); }

// The monsters' hit points together (a dead one counts none).
u32 monster_health(const MemoriaJogo& m) {
  u32 sum = 0;
  for (u32 u = 0; u < mm::kUnitSlots; ++u) {
    const u8 state = unit8(m, u, ov_core::unit::kState.offset);
    if (unit8(m, u, ov_core::unit::kOwner.offset) == 4 && state != 0 && state != 4)
      sum += unit16(m, u, ov_core::unit::kHitPoints.offset);
  }
  return sum;
}

class StructuresStage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto image = ov_test::synthetic_stage_structures_image();
    ASSERT_TRUE(image.has_value()) << image.error().display();
    start_ = new ov_core::census::Census(*ov_core::census::take(*image));
    start_image_ = new MemoriaJogo(*image);
    const ov_test::StageRun run = ov_test::watch_stage(std::move(*image), kFrames);
    ASSERT_FALSE(run.error) << *run.error;
    end_ = new MemoriaJogo(*run.last);
  }
  static void TearDownTestSuite() {
    delete start_;
    delete start_image_;
    delete end_;
  }
  static const ov_core::census::Census* start_;
  static const MemoriaJogo* start_image_;
  static const MemoriaJogo* end_;
};

const ov_core::census::Census* StructuresStage::start_ = nullptr;
const MemoriaJogo* StructuresStage::start_image_ = nullptr;
const MemoriaJogo* StructuresStage::end_ = nullptr;

TEST_F(StructuresStage, EveryStructureTypeStandsInTheTown) {
  ASSERT_NE(start_, nullptr);
  const auto& town = start_->players[0];
  for (u8 t = 0; t < ov_core::structure_type::kTypes; ++t) EXPECT_GE(town.structures_by_type.count(t), 1u) << int{t};
  EXPECT_EQ(start_->structures_by_status.count(3), 1u);
  EXPECT_GT(start_->players[ov_core::census::kMonsters].units, 0u);
}

TEST_F(StructuresStage, ThePopulationGrowsResearchAdvancesAndTheSoldStructureGoes) {
  ASSERT_NE(end_, nullptr);
  const auto end = ov_core::census::take(*end_);
  ASSERT_TRUE(end.has_value()) << end.error().display();
  const auto& before = start_->players[0];
  const auto& after = end->players[0];
  EXPECT_GT(after.units, before.units);
  EXPECT_GT(*after.research, *before.research);
  EXPECT_TRUE((*after.spells)[0]);
  EXPECT_FALSE((*before.spells)[0]);
  EXPECT_EQ(structure8(*end_, ov_test::kStructuresDismantled, ov_core::structure::kStatus.offset), 0);
  EXPECT_EQ(end->structures_by_status.count(3), 0u);
}

TEST_F(StructuresStage, EachStructureDoesItsOwnWork) {
  ASSERT_NE(end_, nullptr);
  const MemoriaJogo& before = *start_image_;
  const MemoriaJogo& after = *end_;
  const auto end = ov_core::census::take(after);
  ASSERT_TRUE(end.has_value()) << end.error().display();
  constexpr u32 kDoorFrame = 118;
  constexpr u32 kGrowth = 130;  // a type-20 structure's size
  struct Case {
    const char* what;
    bool done;
  };
  for (const Case& c : {
           Case{"the hospital heals its patient",
                unit16(after, ov_test::kStructuresPatient, ov_core::unit::kHitPoints.offset) >
                    unit16(before, ov_test::kStructuresPatient, ov_core::unit::kHitPoints.offset)},
           Case{"the workshop launches the machine it ordered", end->players[0].units_by_type.at(12) == 2},
           Case{"the hangar sends out the machine it kept",
                unit8(after, ov_test::kStructuresFlyer, ov_core::unit::kPlaced.offset) != 0 &&
                    unit8(before, ov_test::kStructuresFlyer, ov_core::unit::kPlaced.offset) == 0},
           Case{"the gates of the run open",
                structure8(after, 12, kDoorFrame) == 15 &&
                    structure8(after, ov_test::kStructuresMoreGates[0], kDoorFrame) == 15 &&
                    structure8(after, ov_test::kStructuresMoreGates[1], kDoorFrame) == 15},
           Case{"the turrets fire at the monsters", monster_health(after) < monster_health(before)},
           Case{"the type-20 structure grows", structure16(after, 20, kGrowth) > structure16(before, 20, kGrowth)},
       }) {
    EXPECT_TRUE(c.done) << c.what;
  }
}

}  // namespace

}  // namespace structures_stage_test
