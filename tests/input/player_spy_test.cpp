// Spies sent to steal, a thief's step, and the nova of a selected structure.
#include "input/player_spy.hpp"

#include <gtest/gtest.h>

#include "state/memory_map.hpp"
#include "support/orders_fixture.hpp"

namespace {

namespace mm = ov_core::memory_map;
namespace spy = ov_core::player_spy;
using namespace ov_test::orders;
using ov_core::Bytes;

constexpr u16 kNone = 0xFFFF;

// Player 1's spies 1 and 2, a dead one (3) and player 2's unit 4 in player
// 1's list; player 2's store 5 (type 3) at (20, 20).
MemoriaJogo spy_world() {
  MemoriaJogo m = world();
  ov_core::player::Runtime runtime;
  m.attach_runtime(runtime);
  sb(m, mm::kLocalPlayer, 3);
  for (const u16 u : {u16{1}, u16{2}, u16{3}}) put_unit(m, u, 1, 8, cell(3, 3 + u));
  sb(m, unit(3) + mm::kUnitState, 0);
  put_unit(m, 4, 2, 8, cell(9, 9));
  set_selection(m, 1, {1, 2, 3, 4});
  put_structure(m, 5, 2, 3, cell(20, 20));
  // The whole structure table, for the searches over it.
  EXPECT_TRUE(m.declare(structure(kStructures), Bytes(mm::kStructureSize * (mm::kStructureSlots - kStructures), 0)));
  return m;
}

TEST(PlayerSpy, SelectedSpiesSetOutToSteal) {
  MemoriaJogo m = spy_world();
  const auto r = spy::vol_select(m, 1, 5, 1);
  ASSERT_TRUE(r) << r.error().display();
  for (const u16 u : {u16{1}, u16{2}}) {
    EXPECT_EQ(b(m, unit(u) + mm::kUnitState), 23) << u;
    EXPECT_EQ(w(m, unit(u) + 192), 5) << u;
    EXPECT_EQ(w(m, unit(u) + 196), 1) << u;
    EXPECT_EQ(b(m, unit(u) + 136), 0) << u;
  }
  EXPECT_EQ(b(m, unit(3) + mm::kUnitState), 0) << "the dead spy stays";
  EXPECT_NE(b(m, unit(4) + mm::kUnitState), 23) << "another player's unit stays";
}

// The target is the whole structure number, also above 255.
TEST(PlayerSpy, TheTargetKeepsItsWholeNumber) {
  MemoriaJogo m = spy_world();
  put_structure(m, 0x105, 2, 3, cell(30, 30));
  ASSERT_TRUE(spy::vol_select(m, 1, 0x105, 0));
  EXPECT_EQ(w(m, unit(1) + 192), 0x105);
}

TEST(PlayerSpy, AThiefWhoseTargetIsNoLongerAnEnemysGivesUp) {
  struct Case {
    const char* what;
    u8 owner;
    u8 status;
  };
  for (const Case& c : {Case{"neutral", 200, 1}, Case{"being dismantled", 2, 3}, Case{"its own player's", 1, 1}}) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = spy_world();
    ASSERT_TRUE(spy::vol_select(m, 1, 5, 1));
    sb(m, structure(5) + mm::kStructureOwner, c.owner);
    sb(m, structure(5) + mm::kStructureStatus, c.status);
    const auto r = spy::state23(m, 1);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(w(m, unit(1) + 192), kNone);
  }
}

TEST(PlayerSpy, NoNovaWithoutAReadySelectedStructure) {
  for (const u8 state : {u8{0}, u8{2}}) {
    MemoriaJogo m = spy_world();
    put_structure(m, 6, 1, 16, cell(30, 30));
    sw(m, mm::kSelectedStructures + 2, 6);
    sb(m, structure(6) + 260, state);
    ASSERT_TRUE(spy::launch_nova(m, 1, cell(40, 40)));
    EXPECT_EQ(b(m, structure(6) + 260), state);
  }
  MemoriaJogo m = spy_world();
  ASSERT_TRUE(spy::launch_nova(m, 1, cell(40, 40)));  // nothing selected
}

TEST(PlayerSpy, TheLowestStoreOfThePlayerReceivesStolenGoods) {
  MemoriaJogo m = spy_world();
  auto s = spy::find_structure(m, 2);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, 5);
  s = spy::find_structure(m, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, kNone);
}

// Once it touches the structure, the attempt is not reproduced yet.
TEST(PlayerSpy, TheAttemptAtTheStructureIsRefusedByName) {
  MemoriaJogo m = spy_world();
  ASSERT_TRUE(m.declare(0x495C50, Bytes(mm::kStructureTypes - 0x495C50, 0)));
  ASSERT_TRUE(spy::vol_select(m, 1, 5, 1));
  // Standing where it was sent: a step towards the structure is asked for.
  sw(m, unit(1) + mm::kUnitCell, w(m, unit(1) + 126));
  const auto r = spy::state23(m, 1);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().display().find("CalculNextCase"), std::string::npos) << r.error().display();
}

}  // namespace
