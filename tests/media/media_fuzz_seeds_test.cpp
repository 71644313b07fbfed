/*
 * Compares the seeds of three fuzz targets with what the kit generates, and skips the whole test
 * when there is no source tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "testkit/legacy_files.hpp"

namespace media_fuzz_seeds_test {

namespace {

TEST(MediaFuzzSeeds, MatchTheMovieWriters) {
  for (const char* target : {"avi_reader_fuzz", "cinepak_fuzz", "adpcm_fuzz"}) {
    const std::string diff = ov_test::sync_fuzz_seeds(target);
    if (diff == "no source tree") GTEST_SKIP() << diff;
    EXPECT_EQ(diff, "") << target;
  }
}

}  // namespace

}  // namespace media_fuzz_seeds_test
