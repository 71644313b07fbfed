// The committed seeds of the sprite bank and picture fuzz targets are the
// ones the fixture kit makes (OV_WRITE_FUZZ_SEEDS=1 rewrites them).
#include <gtest/gtest.h>

#include "testkit/legacy_files.hpp"

namespace render_fuzz_seeds_test {

namespace {

TEST(RenderFuzzSeeds, CommittedSeedsMatchTheKit) {
  for (const char* target : {"cmp_bank_fuzz", "pie_fuzz", "lzss_fuzz"}) {
    const std::string diff = ov_test::sync_fuzz_seeds(target);
    if (diff == "no source tree") GTEST_SKIP() << diff;
    EXPECT_EQ(diff, "") << target;
  }
}

}  // namespace

}  // namespace render_fuzz_seeds_test
