/*
 * Checks how presentation times in seconds become gap figures in milliseconds, and how autosave
 * frame numbers become gaps held against the expected interval. The two paths are separate:
 * gap_statistics takes the times directly, while gaps_are_the_interval judges what frame_gaps
 * returns.
 */
#include "Ostvar/self_checks/presentation_gaps.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace presentation_gaps_test {

namespace {

using namespace ostvar::self_checks;

TEST(PresentationGaps, TheRanksOfAHundredAndOneGapsAreNotTheLargest) {
  // Gaps of 1 ms to 101 ms, presented out of order.
  std::vector<double> gaps;
  // The largest gap comes first, so ranks taken without sorting would be wrong.
  for (int g = 101; g >= 1; --g) gaps.push_back(g / 1000.0);
  std::vector<double> times = {10.0};
  for (const double g : gaps) times.push_back(times.back() + g);
  const GapStatistics s = gap_statistics(times);
  EXPECT_EQ(s.presented, 102u);
  EXPECT_NEAR(s.p99_ms, 100.0, 1e-6) << "index 99 of 101 sorted gaps";
  // The median is index 50 of the sorted gaps, which start at 1 ms: 51 ms.
  EXPECT_NEAR(s.p50_ms, 51.0, 1e-6);
  EXPECT_NEAR(s.max_ms, 101.0, 1e-6);
  const nlohmann::json j = s.to_json();
  EXPECT_EQ(j["presented"], 102);
  EXPECT_TRUE(j.contains("gapP50ms") && j.contains("gapP99ms") && j.contains("gapMaxms"));
}

TEST(PresentationGaps, FewerThanTwoTimesGiveNoGaps) {
  for (const auto& times : {std::vector<double>{}, std::vector<double>{4.25}}) {
    const GapStatistics s = gap_statistics(times);
    // The count is of times, not of gaps, so a single time counts as one.
    EXPECT_EQ(s.presented, times.size());
    EXPECT_EQ(s.p50_ms, 0);
    EXPECT_EQ(s.p99_ms, 0);
    EXPECT_EQ(s.max_ms, 0);
  }
  EXPECT_NEAR(gap_statistics({1.0, 1.016}).p99_ms, 16.0, 1e-9);
}

TEST(PresentationGaps, AutosaveGapsLieInTheIntervalAndSixtyFramesMore) {
  struct Case {
    std::vector<std::uint64_t> frames;
    bool pass;
  };
  const std::uint64_t n = 90;
  const Case cases[] = {
      {{130, 220, 310}, true},   // n, n
      {{130, 220, 369}, true},   // n + 59
      {{130, 220, 370}, false},  // n + 60
      {{130, 219, 309}, false},  // n − 1
      {{130, 220}, false},       // one gap only
      {{130, 220, 310, 400}, true},
  };
  // At least two gaps are needed, each from n up to n + 59: 369 − 220 is 149 and passes, 370 − 220
  // is 150 and fails.
  for (const Case& c : cases) EXPECT_EQ(gaps_are_the_interval(frame_gaps(c.frames), n), c.pass) << c.frames.back();
  EXPECT_EQ(frame_gaps({130, 220, 369}), (std::vector<std::uint64_t>{90, 149}));
}

}  // namespace

}  // namespace presentation_gaps_test
