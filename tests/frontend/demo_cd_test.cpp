// The demo CD's campaign: each stage is won by the goal its briefing names,
// and not before; the camp's field keeps a harvest while nobody plays; the
// CD holds no stage after the third, where the campaign ends. That nobody
// playing wins no stage, and that doing what the briefings ask wins them
// all, also after a long wait, is scripts/check-demo's (the stages played
// headless); the movies a player sees are tests/app/movies/' and the
// window's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "input/host_input.hpp"
#include "objectives/mission_end.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "support/stage_run.hpp"
#include "support/temp_dir.hpp"
#include "testkit/demo_cd.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace demo_cd_test {

namespace {

namespace mm = ov_core::memory_map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

std::string text_of(const ov_core::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The player's amount of one of the stock's resources.
std::function<bool(MemoriaJogo&, u8)> amount(u32 resource, u16 value) {
  return [=](MemoriaJogo& image, u8 player) {
    return static_cast<bool>(
        image.put(mm::kPlayerStock + ov_core::stock::kPlayerSize * player + ov_core::stock::slot(resource),
                  ov_core::stock::kAmount, value));
  };
}

// A complete structure of `type` owned by `owner` (the player when 255) in
// a free slot of the structure table.
std::function<bool(MemoriaJogo&, u8)> structure(ov_core::StructureType type, u8 owner) {
  return [=](MemoriaJogo& image, u8 player) {
    constexpr u32 kFreeSlot = 900;
    const auto record = mm::structure_record(kFreeSlot);
    return record && image.put(*record, ov_core::structure::kType, ov_core::to_u8(type)) &&
           image.put(*record, ov_core::structure::kOwner, owner == 255 ? player : owner) &&
           image.put(*record, ov_core::structure::kStatus, u8{5});
  };
}

}  // namespace

TEST(DemoCd, EachStageIsWonByTheGoalItsBriefingNames) {
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  constexpr u8 kNobody = 200;
  struct Case {
    const char* what;
    const char* name;
    ov_test::StageFile stage;
    std::function<bool(MemoriaJogo&, u8)> prepare;
    u32 decided;
  };
  const Case cases[] = {
      {"the camp as it loads", "MONDE01.ETA", ov_test::demo_harvest_stage(), amount(1, 0), 0},
      {"the camp one short of its harvest", "MONDE01.ETA", ov_test::demo_harvest_stage(),
       amount(1, ov_test::kDemoHarvestGoal - 1), 0},
      {"the camp with its harvest in", "MONDE01.ETA", ov_test::demo_harvest_stage(),
       amount(1, ov_test::kDemoHarvestGoal), 1},
      {"the camp with the other resources plenty", "MONDE01.ETA", ov_test::demo_harvest_stage(), amount(2, 60000), 0},
      {"the market before a trade", "MONDE02.ETA", ov_test::demo_market_stage(), amount(0, ov_test::kDemoTradeGoal - 1),
       0},
      {"the market after a trade", "MONDE02.ETA", ov_test::demo_market_stage(), amount(0, ov_test::kDemoTradeGoal), 1},
      {"the towns as they load", "MONDE03.ETA", ov_test::demo_towns_stage(), amount(0, 250), 0},
      {"the towns with plenty of stock", "MONDE03.ETA", ov_test::demo_towns_stage(), amount(0, 60000), 0},
      {"the towns with the structure raised, nobody in it", "MONDE03.ETA", ov_test::demo_towns_stage(),
       structure(ov_test::kDemoHomeType, kNobody), 0},
      {"the towns with a computer player's structure of the type", "MONDE03.ETA", ov_test::demo_towns_stage(),
       structure(ov_test::kDemoHomeType, 1), 0},
      {"the towns with the structure the player's", "MONDE03.ETA", ov_test::demo_towns_stage(),
       structure(ov_test::kDemoHomeType, 255), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = ov_test::playable_stage_image(cd, c.name, c.stage.bytes());
    ASSERT_TRUE(image) << image.error().display();
    const u8 local = *image->u8(mm::kLocalPlayer);
    ASSERT_TRUE(c.prepare(*image, local));
    // The living units a tick counts before it asks whether the mission
    // ended: the player has some.
    ASSERT_TRUE(image->set_u16(mm::kLocalLivingUnits, 1));
    const auto decided = ov_core::mission_end::test(*image, local);
    ASSERT_TRUE(decided) << decided.error().display();
    EXPECT_EQ(*decided, c.decided);
    EXPECT_EQ(*image->u8(mm::kWinFlag), c.decided);
  }
}

// The camp's field as the game's field sweep ages, sows and withers it:
// five minutes of nobody playing (9,000 frames) leave at every minute crops
// enough for the harvest the stage asks (each crop gives one).
TEST(DemoCd, TheCampsFieldKeepsAHarvestWhileNobodyPlays) {
  constexpr u32 kFrames = 9000;
  constexpr u32 kMinute = 1800;
  // The object codes a field worker harvests.
  constexpr u8 kYoungest = 29, kRipe = 52;
  auto image =
      ov_test::playable_stage_image(ov_test::synthetic_cd(), "MONDE01.ETA", ov_test::demo_harvest_stage().bytes());
  ASSERT_TRUE(image) << image.error().display();
  ov_core::host_input::Record watching;
  watching.flags = ov_core::host_input::kFlagSounds;
  std::vector<std::pair<u32, u32>> counted;  // (frame, crops)
  const auto run = ov_test::play_stage(
      std::move(*image), kFrames, [&](u32, u32) { return watching; },
      [&](u32 frame, const MemoriaJogo& m) {
        if (frame % kMinute != 0) return;
        const u32 objects = m.u32(mm::kClassMap).value_or(0);
        u32 crops = 0;
        for (u32 y = ov_test::kDemoCampFieldTop; y <= ov_test::kDemoCampFieldBottom; ++y) {
          for (u32 x = ov_test::kDemoCampFieldLeft; x <= ov_test::kDemoCampFieldRight; ++x) {
            const u8 code = m.u8(objects + ov_test::cell_of(x, y)).value_or(0);
            if (code >= kYoungest && code <= kRipe) ++crops;
          }
        }
        counted.emplace_back(frame, crops);
      });
  ASSERT_FALSE(run.error) << *run.error;
  ASSERT_EQ(counted.size(), kFrames / kMinute);
  for (const auto& [frame, crops] : counted) {
    EXPECT_GE(crops, ov_test::kDemoHarvestGoal) << "at frame " << frame;
  }
}

TEST(DemoCd, EachBriefingNamesItsGoal) {
  EXPECT_NE(text_of(ov_test::demo_briefing(1))
                .find("OBJETIVO: juntar " + std::to_string(ov_test::kDemoHarvestGoal) + " do recurso 1."),
            std::string::npos);
  EXPECT_NE(text_of(ov_test::demo_briefing(2))
                .find("OBJETIVO: ter " + std::to_string(ov_test::kDemoTradeGoal) + " do recurso 0"),
            std::string::npos);
  EXPECT_NE(
      text_of(ov_test::demo_briefing(3))
          .find("OBJETIVO: ter um EDIFICIO0" + std::to_string(ov_core::to_u8(ov_test::kDemoHomeType)) + " com um"),
      std::string::npos);
  EXPECT_EQ(text_of(ov_test::demo_briefing(4)), "");
}

TEST(DemoCd, HoldsTheThreeStagesAndNoOther) {
  ov_test::TempDir dir;
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(ov_test::write_demo_cd(dir.path(), written, error)) << error;
  std::set<std::string> world;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "WORLD"))
    world.insert(entry.path().filename().string());
  EXPECT_EQ(world, (std::set<std::string>{"MONDE01.ETA", "MONDE01.TXT", "MONDE02.ETA", "MONDE02.TXT", "MONDE03.ETA",
                                          "MONDE03.TXT"}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "EFFECTS"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "PROJECTILES"));
}

}  // namespace demo_cd_test
