/*
 * Pins the edge results of the arithmetic helpers: conversions from double that clamp, 32-bit
 * operations that wrap, sign extension from the low bits, and additions and subtractions that stop
 * at the type's bounds. Plain C++ leaves several of these inputs undefined, such as converting NaN
 * to an integer or overflowing a signed int, so the helpers must settle them themselves.
 */
#include "util/arith.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace arith_test {

namespace {

namespace arith = ov_core::arith;

TEST(ArithTrunc, SaturatesAndSendsNaNToZero) {
  struct Case {
    double in;
    std::uint32_t out;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 4294967295.9 still truncates to the largest u32, while 4294967296.0 is the first value out of
  // range and is clamped to it.
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {-0.5, 0},
      {-1.0, 0},
      {-1e300, 0},
      {nan, 0},
      {-inf, 0},
      {0.999, 0},
      {1.5, 1},
      {1234567.9, 1234567},
      {4294967295.0, 0xFFFFFFFF},
      {4294967295.9, 0xFFFFFFFF},
      {4294967296.0, 0xFFFFFFFF},
      {1e300, 0xFFFFFFFF},
      {inf, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    // Adds the input to a failure message, since the loop shares one check.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(arith::trunc_u32(c.in), c.out);
  }
}

TEST(ArithTrunc, SignedTruncatesTowardZeroAndSaturates) {
  EXPECT_EQ(arith::trunc_i32(-1.9), -1);
  EXPECT_EQ(arith::trunc_i32(1.9), 1);
  EXPECT_EQ(arith::trunc_i32(std::nan("")), 0);
  EXPECT_EQ(arith::trunc_i32(-3e9), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(arith::trunc_i32(3e9), std::numeric_limits<std::int32_t>::max());
}

TEST(ArithWrap, BehavesLikeThirtyTwoBitRegisters) {
  EXPECT_EQ(arith::wrap_add(0xFFFFFFFF, 2), 1u);
  EXPECT_EQ(arith::wrap_sub(1, 2), 0xFFFFFFFFu);
  EXPECT_EQ(arith::wrap_mul(0x10000, 0x10000), 0u);
  // 0xFFFFFFFF acts as -1 modulo 2^32, so the product is -276, or 0xFFFFFEEC.
  EXPECT_EQ(arith::wrap_mul(276, 0xFFFFFFFF), 0u - 276u);
  EXPECT_EQ(arith::wrap_neg(1), 0xFFFFFFFFu);
  EXPECT_EQ(arith::wrap_add_i32(std::numeric_limits<std::int32_t>::max(), 1), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(arith::wrap_sub_i32(std::numeric_limits<std::int32_t>::min(), 1), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(arith::wrap_mul_i32(0x40000000, 4), 0);
  // The true product is 2^31, one above the largest i32, so it wraps back to the minimum.
  EXPECT_EQ(arith::wrap_mul_i32(-1, std::numeric_limits<std::int32_t>::min()),
            std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(arith::sext8(0x80), -128);
  // Only the low byte counts: 0x17F keeps 0x7F, which is 127.
  EXPECT_EQ(arith::sext8(0x17F), 127);
  EXPECT_EQ(arith::sext16(0xFFFF), -1);
  EXPECT_EQ(arith::sext16(0x12345), 0x2345);
}

TEST(ArithSaturate, StopsAtTheBounds) {
  // The sum is 0x10010, past the 16-bit limit.
  EXPECT_EQ(arith::sat_add<std::uint16_t>(0xFFF0, 0x20), 0xFFFF);
  EXPECT_EQ(arith::sat_add<std::uint16_t>(1, 2), 3);
  EXPECT_EQ(arith::sat_sub<std::uint32_t>(2, 3), 0u);
  EXPECT_EQ(arith::sat_sub<std::uint32_t>(3, 2), 1u);
  EXPECT_EQ(arith::sat_add<std::uint8_t>(200, 100), 255);
}

}  // namespace

}  // namespace arith_test
