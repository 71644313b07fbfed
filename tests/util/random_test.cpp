#include "util/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace random_test {

namespace {

namespace minimal_standard = ov_core::minimal_standard;

// From seed 2, 65,536 draws: their two low bits begin 2, 2, 3, 0, 1, 0, 0, 1
// and the last draw, the seed left, is 0x489AB58B.
TEST(MinimalStandard, DrawsTheLegacySequence) {
  std::uint32_t seed = 2;
  const std::uint32_t low_bits[] = {2, 2, 3, 0, 1, 0, 0, 1};
  for (int i = 0; i < 65536; ++i) {
    seed = minimal_standard::next(seed);
    if (i < 8) {
      EXPECT_EQ(seed & 3, low_bits[i]) << "draw " << i;
    }
  }
  EXPECT_EQ(seed, 0x489AB58Bu);
}

TEST(MinimalStandard, EverySeedTheImageMayHold) {
  struct Case {
    std::uint32_t seed;
    std::uint32_t drawn;
  };
  const Case cases[] = {
      {1, 16807},
      {2, 33614},
      {127773, 2147480811},  // 16807 × 127773 = 2^31 − 1 − 2836
      {0x7FFFFFFE, 2147466840},
      {0, 0x7FFFFFFF},           // legacy: 0 draws the modulus itself
      {0x7FFFFFFF, 0x7FFFFFFF},  // the modulus draws itself
      {0x80000000, 16807},       // above the modulus: as the seed taken modulo 2^31 − 1
      {0xFFFFFFFF, 16807},
  };
  for (const Case& c : cases) EXPECT_EQ(minimal_standard::next(c.seed), c.drawn) << c.seed;
  static_assert(minimal_standard::next(1) == 16807);
}

}  // namespace

}  // namespace random_test
