// The synthetic CD as a battlefield: the start-up image carries the constants
// a ranged unit's aim reads, and MONDE14.ETA loads two armies facing each
// other and each other's structures.
#include <gtest/gtest.h>

#include <set>

#include "combat/structure_attack_aim.hpp"
#include "combat/unit_attack.hpp"
#include "state/memory_map.hpp"
#include "testkit/stage_battle.hpp"
#include "testkit/stage_file.hpp"
#include "world/census.hpp"

namespace battle_stage_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
namespace aim = ov_core::structure_attack_aim;
namespace mm = ov_core::memory_map;

TEST(BattleStage, TheStartUpImageHoldsTheBearingConstants) {
  const auto image = ov_test::mission_ready_image();
  EXPECT_EQ(*aim::read_double(image, mm::kBearingFull), 360.0);
  EXPECT_EQ(*aim::read_double(image, mm::kBearingHalf), 180.0);
  EXPECT_EQ(*aim::read_double(image, mm::kBearingCentre), 0.5);
  EXPECT_EQ(*aim::read_double(image, mm::kBearingWrap), -360.0);
  // Aiming on the image gives the attack state's own bearings, on 8 and 32
  // sectors, all round a cell.
  const u16 from = ov_test::cell_of(100, 100);
  for (u32 y = 90; y <= 110; ++y) {
    for (u32 x = 90; x <= 110; ++x) {
      for (const u32 n : {8u, 32u}) {
        const u16 to = ov_test::cell_of(x, y);
        EXPECT_EQ(*aim::angle(image, from, to, n), ov_core::unit_attack::angle(from, to, n))
            << x << "," << y << "/" << n;
      }
    }
  }
}

std::set<u8> keys(const std::map<u8, u32>& by) {
  std::set<u8> out;
  for (const auto& [k, n] : by) out.insert(k);
  return out;
}

TEST(BattleStage, TwoArmiesOfEveryFightingTypeFaceEachOtherAndEachOthersStructures) {
  const auto image = ov_test::synthetic_stage_battle_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  const auto c = ov_core::census::take(*image);
  ASSERT_TRUE(c.has_value()) << c.error().display();
  const auto& human = c->players[0];
  const auto& monsters = c->players[ov_test::kBattleMonsters];
  // Every fighting type a player keeps, casters among them; the monsters
  // have their own types 20 to 24 besides.
  const std::set<u8> kept = {0, 1, 2, 3, 4, 8, 11, 12, 15, 18, 19, 25};
  EXPECT_EQ(keys(human.units_by_type), kept);
  std::set<u8> theirs = kept;
  for (u8 t = 20; t <= 24; ++t) theirs.insert(t);
  EXPECT_EQ(keys(monsters.units_by_type), theirs);
  EXPECT_EQ(human.units_by_type.at(4), 2u);
  EXPECT_EQ(monsters.units_by_type.at(4), 2u);
  // Half of player 0's army walks to the front, the monsters wait.
  EXPECT_EQ(human.units_by_state, (std::map<u8, u32>{{2, 7}, {7, 7}}));
  EXPECT_EQ(monsters.units_by_state, (std::map<u8, u32>{{7, 18}}));
  EXPECT_EQ(human.structures, 8u);
  EXPECT_EQ(monsters.structures, 8u);
  // No computer player owns anything.
  for (u32 p = 1; p < 4; ++p) {
    EXPECT_EQ(c->players[p].units, 0u) << p;
    EXPECT_EQ(c->players[p].structures, 0u) << p;
  }
  // Each walker's destination is the cell in front of a monster, and every
  // monster stands behind player 0's army and in front of its structures.
  const auto units = ov_test::synthetic_stage_battle_units();
  for (const auto& u : units) {
    if (u.state != 2) continue;
    bool facing = false;
    for (const auto& m : units) facing = facing || (m.owner == ov_test::kBattleMonsters && m.cell == u.destination + 1);
    EXPECT_TRUE(facing) << u.slot;
  }
  for (const auto& s : ov_test::synthetic_stage_battle_structures()) {
    for (const auto& u : units) {
      if (u.owner != s.owner) continue;
      const bool behind = s.owner == 0 ? (s.cell & 0xFF) < (u.cell & 0xFF) : (s.cell & 0xFF) > (u.cell & 0xFF);
      EXPECT_TRUE(behind) << s.slot << " " << u.slot;
    }
  }
}

}  // namespace

}  // namespace battle_stage_test
