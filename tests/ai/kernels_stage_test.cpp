// The synthetic mission MONDE02, whose player 1 is a computer player: its
// turns run the kernels and the tasks they post, which give its units orders;
// its rules bring up colonists and recruit them where they live. And the
// towns of MONDE06, whose monster spots raise raids.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "ai/ai_turn.hpp"
#include "ai/kernels.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "data/mission_ini.hpp"
#include "frame/main_loop.hpp"
#include "frame/tick_routines.hpp"
#include "mission/mission_entry.hpp"
#include "mission/mission_load.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "testkit/synthetic_cd.hpp"
#include "units/unit_step.hpp"
#include "world/census.hpp"

namespace kernels_stage_test {

namespace {

using ov_core::u32;
namespace me = ov_core::mission_entry;

ov_core::Result<ov_core::memory::MemoriaJogo> stage_image(const std::string& name = "MONDE02.ETA") {
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  const auto stage = ov_core::stage_name::Stage::parse(
      ov_core::ByteView(reinterpret_cast<const ov_core::u8*>(name.data()), name.size()));
  if (!stage) return ov_core::Unexpected(stage.error());
  OV_ASSIGN(ov_core::memory::MemoriaJogo image, ov_core::mission_boot::startup(cd.files(), {}));
  OV_TRY(me::stage_research(image, stage->mission));
  OV_TRY(me::bind_host(image, 0));
  OV_TRY(image.set_u8(ov_core::memory_map::kMissionNumber, stage->mission));
  OV_TRY(me::stage_variant(image, *stage));
  const auto ini = ov_core::mission_ini::MissionIni::parse(cd.monstre);
  OV_TRY(ov_core::mission_load::load(image, name == "MONDE06.ETA" ? cd.monde06 : cd.monde02, ini));
  OV_TRY(image.set_u8(ov_core::memory_map::kGameMode, ov_core::game_mode::kPlay));
  return image;
}

TEST(AiKernelsOnTheSyntheticCd, TheFirstTurnsOrderTheCaveOnAGhostSiteAndTheRepairOfTheBarracks) {
  namespace mm = ov_core::memory_map;
  auto image = stage_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  auto& m = *image;
  ASSERT_EQ(m.u32(mm::kFrameCounter).value(), 0u);
  const auto turn = ov_core::ai_turn::turn(m, 1, 2);
  ASSERT_TRUE(turn.has_value()) << turn.error().display();
  // The resource kernel copied the stocks.
  const auto stocks = ov_core::kernels::resources(m, 1, false).value();
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(m.u32(mm::kAiResources + 168 + 4 * k).value(), stocks[k]) << k;
  // The city kernel posted the repair of the damaged barracks (structure 11)
  // and the first structure of the build order, a cave (type 3); both wait
  // their two turns.
  EXPECT_EQ(m.u32(mm::kLiveTasks).value(), 2u);
  EXPECT_EQ(m.u16(mm::kTasks + 90).value(), 2u);       // task 0: kind 2
  EXPECT_EQ(m.u32(mm::kTasks + 24).value(), 11u);      // register 1: the structure
  EXPECT_EQ(m.u16(mm::kTasks + 96 + 90).value(), 1u);  // task 1: kind 1
  EXPECT_EQ(m.u32(mm::kTasks + 96 + 24).value(), 3u);  // register 1: the type
  const auto before = ov_core::census::take(m);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->players[1].units_by_state, (std::map<ov_core::u8, u32>{{7, 9}, {14, 1}}));
  // Two turns later a builder repairs the barracks and two go to build the
  // cave on a ghost site the player has reserved.
  for (u32 frame : {1u, 2u}) {
    ASSERT_TRUE(m.set_u32(mm::kFrameCounter, frame));
    ASSERT_TRUE(ov_core::ai_turn::turn(m, 1, 2));
  }
  const auto after = ov_core::census::take(m);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->players[1].units_by_state, (std::map<ov_core::u8, u32>{{7, 6}, {11, 2}, {14, 1}, {15, 1}}));
  u32 reserved = 0;
  for (u32 i = 0; i < m.u16(mm::kGhostCount).value(); ++i)
    reserved += m.u8(mm::kGhostOwners + i).value() == 1 ? 1u : 0u;
  EXPECT_EQ(reserved, 1u);
}

// Player 1's barracks on MONDE02 (type 2, its one colonist living in it;
// structure 10 beside it, of type 1, has nobody).
constexpr ov_core::u16 kBarracks = 11;

// The count of unit type `t` in a census entry.
u32 of_type(const ov_core::census::Player& p, ov_core::u8 t) {
  const auto it = p.units_by_type.find(t);
  return it == p.units_by_type.end() ? 0u : it->second;
}

ov_core::census::Player player_one(const ov_core::memory::MemoriaJogo& m) {
  const auto c = ov_core::census::take(m);
  EXPECT_TRUE(c.has_value());
  return c ? c->players[1] : ov_core::census::Player{};
}

// Runs player 1's task of problem kind `kind` once.
void run_task(ov_core::memory::MemoriaJogo& m, u32 kind) {
  ASSERT_TRUE(ov_core::task_solver::post(m, std::array<u32, 8>{1, kind, 0, 0, 0, 0, 0, 0}));
  const auto solved = ov_core::task_solver::solve(m, ov_core::ai_turn::solver_context(1));
  ASSERT_TRUE(solved.has_value()) << solved.error().display();
}

// The unit and structure steps, until `done` or `frames` steps, with a
// player runtime attached (a recruit leaves its structure through it).
template <class Done>
void step_town(ov_core::memory::MemoriaJogo& m, u32 frames, Done done) {
  if (!m.runtime()) m.attach_runtime(ov_core::player::Runtime{});
  for (u32 f = 0; f < frames && !done(); ++f) {
    for (const char* step : {"CalculEnginNextEtape", "CalculBatimentNextEtape"}) {
      const auto stepped = ov_core::unit_step::call(m, step, {});
      ASSERT_TRUE(stepped.has_value()) << step << ": " << stepped.error().display();
    }
  }
}

TEST(AiUnitsOnTheSyntheticCd, TheResourceRoundBringsUpColonistsAndRecruitsOnlyWhereOneStaysBehind) {
  auto image = stage_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  auto& m = *image;
  const auto start = player_one(m);
  ASSERT_EQ(start.units, 10u);
  ASSERT_EQ(start.lodged, 1u);
  run_task(m, 4);
  // A colonist is born in each structure: the barracks now holds two and
  // recruits a field worker; the other holds one and recruits nobody.
  const auto asked = player_one(m);
  EXPECT_EQ(asked.units, 12u);
  EXPECT_EQ(asked.lodged, 3u);
  // The barracks' order runs to its end: a field worker leaves it, a
  // colonist stays and the barracks stays player 1's.
  step_town(m, 2000, [&] { return of_type(player_one(m), 5) == 3; });
  const auto after = player_one(m);
  EXPECT_EQ(after.units, 12u);
  EXPECT_EQ(after.units_by_type, (std::map<ov_core::u8, u32>{{0, 2}, {5, 3}, {7, 3}, {9, 4}}));
  EXPECT_EQ(after.lodged, 2u);
  EXPECT_EQ(after.structures_by_type, start.structures_by_type);
  // The next round recruits a fighter at the type-1 structure as well.
  run_task(m, 4);
  step_town(m, 2000, [&] { return of_type(player_one(m), 0) == 3; });
  const auto again = player_one(m);
  EXPECT_EQ(of_type(again, 0), 3u);
  EXPECT_EQ(again.units, 14u);
  EXPECT_EQ(again.structures_by_type, start.structures_by_type);
}

TEST(AiUnitsOnTheSyntheticCd, AWorkshopGetsAPilotAndLaunchesAFlyingMachine) {
  namespace mm = ov_core::memory_map;
  auto image = stage_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  auto& m = *image;
  // The barracks, with its colonist, becomes a workshop.
  ASSERT_TRUE(m.put(mm::structure_record(kBarracks).value(), ov_core::structure::kType, 5));
  run_task(m, 6);
  EXPECT_EQ(player_one(m).lodged, 2u);
  step_town(m, 3000, [&] { return of_type(player_one(m), 11) == 1; });
  const auto after = player_one(m);
  EXPECT_EQ(of_type(after, 11), 1u);
  // The pilot went aboard; the other colonist keeps the workshop.
  EXPECT_EQ(after.structures_by_type, (std::map<ov_core::u8, u32>{{1, 1}, {5, 1}}));
}

TEST(MonstersOnTheSyntheticCd, TheTownsStagesFirstSpotRaisesARaidTwentySecondsIn) {
  namespace mm = ov_core::memory_map;
  auto image = stage_image("MONDE06.ETA");
  ASSERT_TRUE(image.has_value()) << image.error().display();
  auto& m = *image;
  const auto monsters = [&] { return ov_core::census::take(m).value().players[4].units; };
  // The first advance starts the spots' periods; nothing comes out before the
  // first spot's 600 frames have passed.
  for (u32 frame : {0u, 599u}) {
    ASSERT_TRUE(m.set_u32(mm::kFrameCounter, frame));
    ASSERT_TRUE(ov_core::raids::advance(m));
  }
  EXPECT_EQ(monsters(), 0u);
  ASSERT_TRUE(m.set_u32(mm::kFrameCounter, 600));
  const auto advanced = ov_core::raids::advance(m);
  ASSERT_TRUE(advanced.has_value()) << advanced.error().display();
  EXPECT_GT(monsters(), 0u);
  EXPECT_EQ(m.u32(mm::kMonsterCount).value(), monsters());
}

}  // namespace

}  // namespace kernels_stage_test
