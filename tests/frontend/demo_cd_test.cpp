// The demo CD's campaign: each stage is won by the goal its briefing names,
// and not before.
#include <gtest/gtest.h>

#include <string>

#include "objectives/mission_end.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "testkit/demo_cd.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd.hpp"

namespace demo_cd_test {

namespace {

namespace mm = ov_core::memory_map;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;

std::string text_of(const ov_core::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(DemoCd, EachStageIsWonByTheAmountItsBriefingNames) {
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  struct Case {
    const char* what;
    const char* name;
    ov_test::StageFile stage;
    u32 resource;  // the stock's resource the goal counts
    u16 amount;    // the player's amount of it
    u32 decided;
  };
  const Case cases[] = {
      {"the camp one short of its harvest", "MONDE01.ETA", ov_test::demo_harvest_stage(), 1,
       ov_test::kDemoHarvestGoal - 1, 0},
      {"the camp with its harvest in", "MONDE01.ETA", ov_test::demo_harvest_stage(), 1, ov_test::kDemoHarvestGoal, 1},
      {"the camp with the other resources plenty", "MONDE01.ETA", ov_test::demo_harvest_stage(), 2, 60000, 0},
      {"the market before a trade", "MONDE02.ETA", ov_test::demo_market_stage(), 0, ov_test::kDemoTradeGoal - 1, 0},
      {"the market after a trade", "MONDE02.ETA", ov_test::demo_market_stage(), 0, ov_test::kDemoTradeGoal, 1},
      {"the towns, never won by a stock", "MONDE03.ETA", ov_test::demo_towns_stage(), 0, 60000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = ov_test::playable_stage_image(cd, c.name, c.stage.bytes());
    ASSERT_TRUE(image) << image.error().display();
    const u8 local = *image->u8(mm::kLocalPlayer);
    ASSERT_TRUE(image->put(mm::kPlayerStock + ov_core::stock::kPlayerSize * local + ov_core::stock::slot(c.resource),
                           ov_core::stock::kAmount, c.amount));
    // The living units a tick counts before it asks whether the mission
    // ended: the player has some.
    ASSERT_TRUE(image->set_u16(mm::kLocalLivingUnits, 1));
    const auto decided = ov_core::mission_end::test(*image, local);
    ASSERT_TRUE(decided) << decided.error().display();
    EXPECT_EQ(*decided, c.decided);
    EXPECT_EQ(*image->u8(mm::kWinFlag), c.decided);
  }
}

TEST(DemoCd, EachBriefingNamesItsGoal) {
  EXPECT_NE(text_of(ov_test::demo_briefing(1))
                .find("OBJETIVO: juntar " + std::to_string(ov_test::kDemoHarvestGoal) + " do recurso 1."),
            std::string::npos);
  EXPECT_NE(text_of(ov_test::demo_briefing(2))
                .find("OBJETIVO: ter " + std::to_string(ov_test::kDemoTradeGoal) + " do recurso 0"),
            std::string::npos);
  EXPECT_NE(text_of(ov_test::demo_briefing(3)).find("OBJETIVO:"), std::string::npos);
  EXPECT_EQ(text_of(ov_test::demo_briefing(4)), "");
}

}  // namespace demo_cd_test
