/*
 * Checks how a destination group is reinforced from a source group until its summed strength
 * reaches a target. scene() lays out units along one row, so that their x alone decides their
 * distance from the reference cell, and run() calls fill and unwraps the strength it moved. The
 * tests then compare that sum and the order of both member chains. Failing calls use fill
 * directly, because run() expects success.
 */
#include "ai/group_reinforcement.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/task_solver.hpp"
#include "ai_group_fixture.hpp"
#include "state/group_record.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/fixture.hpp"

namespace group_reinforcement_test {

namespace {

using namespace ov_test::groups;
using ov_core::EngineError;
using ov_core::state::Registers;
namespace reinforcement = ov_core::group_reinforcement;

using ov_test::unported;

constexpr u32 kKind = 3;  // the destination's kind
// Unit types, which also index the strength and kind-mask tables, at four bytes an entry.
constexpr u32 kFighter = 5, kFarmer = 9;
using ov_test::cell;

// Fighters (strength 10, may serve in kind 3) and farmers (strength 1, may
// not) of player 0: a source group of kind 0 and an empty destination of kind 3.
struct Scene {
  MemoriaJogo m = image();
  u32 source = 0;
  u32 destination = 0;
};
// Units are numbered from 1 in the order of the list, with the farmer last. A farmer_x of 0 means
// no farmer, so none can be placed at x 0.
Scene scene(std::initializer_list<u32> fighters_at_x, u32 farmer_x = 0) {
  Scene s;
  put32(s.m, mm::kStrengths + 4 * kFighter, 10);
  put32(s.m, mm::kStrengths + 4 * kFarmer, 1);
  // Bit n of the mask admits the type to groups of kind n; here 1 << 3 = 8.
  put32(s.m, mm::kKindMasks + 4 * kFighter, 1u << kKind);
  std::vector<u32> units;
  u32 u = 1;
  for (const u32 x : fighters_at_x) {
    unit(s.m, u, 0, kFighter, 1, cell(x, 0));
    units.push_back(u++);
  }
  if (farmer_x != 0) {
    unit(s.m, u, 0, kFarmer, 1, cell(farmer_x, 0));
    units.push_back(u++);
  }
  s.source = raid::new_group(s.m, 0, 0).value();
  // add_unit puts each unit at the front of the chain, so adding them backwards leaves the source
  // in the order 1, 2, 3.
  for (auto it = units.rbegin(); it != units.rend(); ++it) EXPECT_TRUE(raid::add_unit(s.m, s.source, *it));
  s.destination = group(s.m, 0, kKind);
  return s;
}

u32 run(Scene& s, u32 target, u32 reference = cell(0, 0)) {
  const std::vector<u32> args = {s.source, s.destination, target, reference};
  auto r = reinforcement::fill(s.m, args);
  EXPECT_TRUE(r) << r.error().display();
  // A failed call yields 0xDEAD, which matches no expected strength, so the test goes on and
  // reports the mismatch.
  return r.value_or(0xDEAD);
}

TEST(GroupReinforcement, NothingToMove) {
  {  // an empty source
    Scene s = scene({});
    s.m.begin();
    EXPECT_EQ(run(s, 100), 0u);
    EXPECT_TRUE(s.m.changes().empty());
    s.m.rollback();
  }
  {  // a destination already strong enough
    Scene s = scene({5, 6});
    unit(s.m, 9, 0, kFighter, 1);
    ASSERT_TRUE(raid::add_unit(s.m, s.destination, 9));
    // The destination already holds 10 against a target of 10. The answer is 0 because fill
    // returns the strength moved, not the group's total.
    EXPECT_EQ(run(s, 10), 0u);
    EXPECT_EQ(count(s.m, s.source), 2u);
  }
  {  // a destination at its capacity
    Scene s = scene({5});
    put16(s.m, group_record(s.destination) + ov_core::group::kCapacity.offset, 0);
    EXPECT_EQ(run(s, 100), 0u);
  }
}

TEST(GroupReinforcement, NearestFittingLivingUnitsMoveUntilNoneIsLeft) {
  // Fighters at x 9, 3, 7 (unit 1, 2, 3), a dead one at x 1 (unit 4), a farmer at x 2 (unit 5).
  Scene s = scene({9, 3, 7, 1}, 2);
  put8(s.m, unit_record(4) + ov_core::unit::kState.offset, 4);
  // The target is out of reach, so every unit that fits moves: 2 at x 3, then 3 at x 7, then 1 at
  // x 9, for 3 * 10 = 30. Units 4 and 5 are nearer but stay behind.
  EXPECT_EQ(run(s, 1000), 30u);
  EXPECT_EQ(members(s.m, s.destination), (std::vector<u32>{1, 3, 2}));  // each joins at the front
  EXPECT_EQ(members(s.m, s.source), (std::vector<u32>{4, 5}));
  EXPECT_EQ(get32(s.m, unit_record(2) + ov_core::unit::kGroup.offset), s.destination);
}

TEST(GroupReinforcement, StopsOnceTheTargetIsReachedAndTiesGoToTheFirstMember) {
  Scene s = scene({4, 4, 4});
  // The target is tested between moves: 10 is below 15, so a second fighter goes, and 20 ends the
  // filling. Overshooting is accepted and unit 3 stays.
  EXPECT_EQ(run(s, 15), 20u);
  EXPECT_EQ(members(s.m, s.destination), (std::vector<u32>{2, 1}));
}

TEST(GroupReinforcement, ALoopingSourceChainFails) {
  Scene s = scene({4, 5, 6});
  // The source chain becomes 1, 2, 3, 2 and so on. The address in the error tells this walk from
  // the one that sums the destination.
  put16(s.m, unit_record(3) + ov_core::unit::kNextMember.offset, 2);
  const std::vector<u32> args = {s.source, s.destination, 100, 0};
  EXPECT_EQ(reinforcement::fill(s.m, args).error(),
            unported("I_CompleteMilitairesDansGroupe nonprogress list", 0x47FD80));
  // The same loop in the destination fails while its strength is summed.
  Scene d = scene({4});
  unit(d.m, 7, 0, kFighter);
  unit(d.m, 8, 0, kFighter);
  ASSERT_TRUE(raid::add_unit(d.m, d.destination, 7) && raid::add_unit(d.m, d.destination, 8));
  // Unit 8 joined last and stands in front of 7, so linking 7 back to 8 closes the loop.
  put16(d.m, unit_record(7) + ov_core::unit::kNextMember.offset, 8);
  const std::vector<u32> args2 = {d.source, d.destination, 100, 0};
  EXPECT_EQ(reinforcement::fill(d.m, args2).error(),
            unported("I_CompleteMilitairesDansGroupe nonprogress list", 0x48752F));
}

TEST(GroupReinforcement, ArgumentsAndForms) {
  Scene s = scene({4, 5});
  EXPECT_EQ(reinforcement::fill(s.m, std::vector<u32>{s.source, s.destination, 10}).error(),
            unported("I_CompleteMilitairesDansGroupe incomplete arguments", 0x47FCE9));
  EXPECT_EQ(reinforcement::fill(s.m, std::vector<u32>{kNone, s.destination, 10, 0}).error(),
            unported("I_CompleteMilitairesDansGroupe group outside the table", 0x47FCE9));
  // The register form reads the block at eax; the solver reaches the rule form.
  constexpr u32 kBlock = 0x3000000;
  // The arguments are read as consecutive 32-bit words. The fourth, the reference cell, is never
  // written and stays 0 from the zeroed block.
  ASSERT_TRUE(s.m.declare(kBlock, ov_core::Bytes(40, 0)));
  put32(s.m, kBlock, s.source);
  put32(s.m, kBlock + 4, s.destination);
  put32(s.m, kBlock + 8, 5);
  Registers in;
  in.eax = kBlock;
  in.ebx = 77;
  in.esp = 0x100;
  const Registers out = reinforcement::fill_registers(s.m, in).value();
  EXPECT_EQ(out.eax, 10u);
  // Returning takes the four-byte return address off the stack: 0x100 + 4 = 0x104.
  EXPECT_EQ(out.esp, 0x104u);
  EXPECT_EQ(out.ebx, 77u);
  // The destination kept the 10 from the register call, so the one fighter left brings it to 20,
  // and the answer is again only the 10 moved.
  EXPECT_EQ(
      ov_core::task_solver::operation(s.m, 0x47FCE9, std::vector<u32>{s.source, s.destination, 20, 0}, 0, 0).value(),
      10u);
  EXPECT_EQ(count(s.m, s.source), 0u);
}

}  // namespace

}  // namespace group_reinforcement_test
