/*
 * Builds one computer player with a finished group, a reserve and a pool, disposes of the finished
 * group and checks where its members end up. Fighters pass to the reserve while its strength is
 * below the threshold, the remaining members go to the pool, and the emptied group is deleted.
 * scene() gives each case a fresh image, which the case then bends by clearing a list head or
 * changing a unit before it calls run().
 */
#include "ai/group_dissolution.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "ai/task_solver.hpp"
#include "ai_group_fixture.hpp"
#include "state/ai_player_records.hpp"
#include "state/group_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"

namespace group_dissolution_test {

namespace {

using namespace ov_test::groups;
using ov_core::EngineError;
using ov_core::state::Registers;
namespace dissolution = ov_core::group_dissolution;
using Args = std::vector<u32>;

using ov_test::unported;

constexpr u32 kFighter = 5, kWorker = 9;
constexpr u32 kPlayer = 2;

// Player 2's finished group (fighters 1 and 3, workers 2 and 4, in that
// order), its reserve (list 9) and its pool (list 0); fighters have strength
// 10 and bit 9 of their kind mask. The threshold is 3 built × factor 5 = 15.
struct Scene {
  MemoriaJogo m = image();
  u32 done = 0;
  u32 reserve = 0;
  u32 pool = 0;
};
Scene scene() {
  Scene s;
  put32(s.m, mm::kStrengths + 4 * kFighter, 10);
  put32(s.m, mm::kKindMasks + 4 * kFighter, 1u << 9);
  // Odd units become fighters and even ones workers, so both kinds alternate along the chain.
  for (u32 u = 1; u <= 4; ++u) unit(s.m, u, kPlayer, u % 2 == 1 ? kFighter : kWorker);
  s.pool = group(s.m, kPlayer, 0);
  s.reserve = group(s.m, kPlayer, 9);
  s.done = group(s.m, kPlayer, 4, {1, 2, 3, 4});
  put32(s.m, build(kPlayer) + ov_core::ai_build::kTotalBuilt.offset, 3);
  // The factor of player 2 lies 4420 * 2 + 8 = 8848 bytes past kMissionAiWar.
  put32(s.m, mm::kMissionAiWar + 4420 * kPlayer + 8, 5);
  return s;
}

u32 run(Scene& s, u32 group) {
  auto r = dissolution::dispose(s.m, Args{group}, kPlayer);
  EXPECT_TRUE(r) << r.error().display();
  // 0xDEAD differs from the expected 1, so a refused call also fails the caller's comparison.
  return r.value_or(0xDEAD);
}

TEST(GroupDissolution, FightersStrengthenTheReserveUpToTheThresholdAndTheRestGoToThePool) {
  Scene s = scene();
  EXPECT_EQ(run(s, s.done), 1u);
  // The reserve is weighed before each transfer: 0 is below 15, so unit 1 enters, 10 is still
  // below, so unit 3 enters, and 20 is enough. Each arrival goes to the front, hence 3 before 1.
  EXPECT_EQ(members(s.m, s.reserve), (std::vector<u32>{3, 1}));  // 20 reached 15 after the second
  EXPECT_EQ(members(s.m, s.pool), (std::vector<u32>{4, 2}));
  EXPECT_EQ(count(s.m, s.done), 0u);
  EXPECT_EQ(get8(s.m, group_record(s.done) + ov_core::group::kInUse.offset), 0u);
  EXPECT_EQ(get32(s.m, list_head(kPlayer, 4)), kNone);
}

TEST(GroupDissolution, AStrongReserveTakesNothing) {
  Scene s = scene();
  put32(s.m, build(kPlayer) + ov_core::ai_build::kTotalBuilt.offset, 0);  // threshold 0
  EXPECT_EQ(run(s, s.done), 1u);
  EXPECT_EQ(count(s.m, s.reserve), 0u);
  // With a threshold of 0 even an empty reserve is strong enough, so the fighters go to the pool
  // along with the workers.
  EXPECT_EQ(members(s.m, s.pool), (std::vector<u32>{4, 3, 2, 1}));
}

TEST(GroupDissolution, WithoutReserveOrPool) {
  {  // no reserve: the group is deleted with its members
    Scene s = scene();
    put32(s.m, list_head(kPlayer, 9), kNone);
    EXPECT_EQ(run(s, s.done), 1u);
    // The member count stays at 4 because nobody is moved out first; the cleared in-use byte is
    // what marks the deletion.
    EXPECT_EQ(count(s.m, s.done), 4u);
    EXPECT_EQ(get8(s.m, group_record(s.done) + ov_core::group::kInUse.offset), 0u);
  }
  {  // no pool: the other members are only taken out
    Scene s = scene();
    put32(s.m, list_head(kPlayer, 0), kNone);
    EXPECT_EQ(run(s, s.done), 1u);
    EXPECT_EQ(count(s.m, s.done), 0u);
    EXPECT_EQ(count(s.m, s.pool), 0u);
  }
  {  // an empty group is deleted at once
    Scene s = scene();
    const u32 empty = group(s.m, kPlayer, 4);
    EXPECT_EQ(run(s, empty), 1u);
    EXPECT_EQ(get8(s.m, group_record(empty) + ov_core::group::kInUse.offset), 0u);
  }
}

TEST(GroupDissolution, GroupStrengthSkipsEmptyAndDyingMembers) {
  Scene s = scene();
  put8(s.m, unit_record(3) + ov_core::unit::kState.offset, 4);
  EXPECT_EQ(dissolution::strength(s.m, s.done).value(), 10u);
  // Linking the last member back to unit 1 closes the chain into a ring, which must be refused
  // rather than walked for ever.
  put16(s.m, unit_record(4) + ov_core::unit::kNextMember.offset, 1);
  EXPECT_EQ(dissolution::strength(s.m, s.done).error(),
            unported("iagWarComputeGroupStrength nonprogress group", 0x48752F));
}

TEST(GroupDissolution, FormsAndRefusals) {
  Scene s = scene();
  EXPECT_EQ(dissolution::dispose(s.m, Args{}, kPlayer).error(),
            unported("V_MiseADisposition missing argument", 0x481CB8));
  EXPECT_EQ(dissolution::dispose(s.m, Args{kNone}, kPlayer).error(),
            unported("V_MiseADisposition group outside the table", 0x481CB8));
  EXPECT_EQ(dissolution::dispose(s.m, Args{s.done}, 4).error(),
            unported("V_MiseADisposition player without AI records", 0x481CB8));
  constexpr u32 kBlock = 0x3000000;
  ASSERT_TRUE(s.m.declare(kBlock, ov_core::Bytes(40, 0)));
  // The register form takes its arguments from the block in eax, the group at +0 and the player at
  // +28. It answers in eax and raises esp by 4, here from 0x10 to 0x14.
  put32(s.m, kBlock, s.done);
  put32(s.m, kBlock + 28, kPlayer);
  Registers in;
  in.eax = kBlock;
  in.esp = 0x10;
  const Registers out = dissolution::dispose_registers(s.m, in).value();
  EXPECT_EQ(out.eax, 1u);
  EXPECT_EQ(out.esp, 0x14u);
  EXPECT_EQ(count(s.m, s.done), 0u);
  // The solver sends 0x481CB8 here.
  const u32 again = group(s.m, kPlayer, 4);
  EXPECT_EQ(ov_core::task_solver::operation(s.m, 0x481CB8, Args{again}, kPlayer, 0).value(), 1u);
}

}  // namespace

}  // namespace group_dissolution_test
