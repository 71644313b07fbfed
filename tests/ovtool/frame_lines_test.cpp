// Comparing two runs of the same frames, as `ovtool step --verify` does with
// the first run and each rerun from the saved start.
#include "../../tools/ovtool/frame_lines.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ovtool {
namespace {

std::vector<FrameLine> run_of(ov_core::u32 frames) {
  std::vector<FrameLine> lines;
  for (ov_core::u32 f = 0; f <= frames; ++f) {
    lines.push_back({f, 2ULL * f, "g@0x460220", std::string(64, static_cast<char>('a' + f % 6))});
  }
  return lines;
}

TEST(FrameLinesTest, AlikeRunsHaveNoDifferenceEvenWithOtherEvents) {
  const auto a = run_of(5);
  auto b = a;
  b[3].events = "-";  // the modes keep different boundary events
  EXPECT_EQ(first_difference(a, b), std::nullopt);
  EXPECT_EQ(first_difference({}, {}), std::nullopt);
}

struct Case {
  const char* what;
  std::size_t at;
  void (*change)(FrameLine&);
};

TEST(FrameLinesTest, FirstDifferingFrameIsFound) {
  const Case cases[] = {
      {"digest", 0, [](FrameLine& l) { l.sha256.back() = 'z'; }},
      {"digest", 4, [](FrameLine& l) { l.sha256.front() = 'z'; }},
      {"revision", 2, [](FrameLine& l) { ++l.revision; }},
      {"frame number", 5, [](FrameLine& l) { l.frame = 6; }},
  };
  for (const Case& c : cases) {
    const auto a = run_of(5);
    auto b = a;
    c.change(b[c.at]);
    if (c.at + 1 < b.size()) c.change(b[c.at + 1]);  // a later difference too: the first one is named
    EXPECT_EQ(first_difference(a, b), c.at) << c.what;
    EXPECT_EQ(first_difference(b, a), c.at) << c.what;
  }
}

TEST(FrameLinesTest, RunThatStoppedEarlyDiffersAtItsFirstMissingFrame) {
  const auto a = run_of(5);
  auto b = a;
  b.resize(3);
  EXPECT_EQ(first_difference(a, b), 3U);
  EXPECT_EQ(first_difference(b, a), 3U);
  EXPECT_EQ(first_difference(a, {}), 0U);
}

}  // namespace
}  // namespace ovtool
