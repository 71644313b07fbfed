// The one grammar of a stage file's name: exactly the campaign's 38 stage
// files in any letter case, and nothing else (paths, dots, other missions
// or variants, empty or long texts).
#include "common/stage_names.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace stage_names_test {

namespace {

namespace stage_names = ov_common::stage_names;

TEST(StageNames, TheCampaignsThirtyEightStagesAndNothingElse) {
  int accepted = 0;
  for (int mission = 0; mission <= 99; ++mission) {
    for (const char* variant : {"", "A", "B", "C", "D", "E"}) {
      char name[16];
      std::snprintf(name, sizeof name, "MONDE%02d%s.ETA", mission, variant);
      const auto stage = stage_names::parse(name);
      std::string lower(name);
      for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      EXPECT_EQ(stage.has_value(), stage_names::parse(lower).has_value()) << lower;
      if (!stage) continue;
      ++accepted;
      EXPECT_EQ(stage->mission, mission) << name;
      EXPECT_EQ(stage->has_variant, *variant != '\0') << name;
      if (*variant != '\0') {
        EXPECT_EQ(stage->variant, *variant - 'A') << name;
      }
    }
  }
  EXPECT_EQ(accepted, 38);
  for (const char* name : {"MONDE09D.ETA", "MONDE10C.ETA", "MONDE12A.ETA", "MONDE17B.ETA", "monde25.eta"})
    EXPECT_TRUE(stage_names::parse(name)) << name;
  for (const char* name : {"", "MONDE04B.ETA", "MONDE09E.ETA", "MONDE26.ETA", "MONDE00.ETA", "../MONDE01.ETA",
                           "MONDE01.ETA/..", "MONDE1.ETA", "MONDE01.ET", "MONDE01.ETA.bak", "MONDE0x.ETA",
                           "MONDE09@.ETA", "../../../../etc/passwd", "OSTVAR.EXE"})
    EXPECT_FALSE(stage_names::parse(name)) << name;
  EXPECT_FALSE(stage_names::parse(std::string(5000, 'A')));
}

}  // namespace
}  // namespace stage_names_test
