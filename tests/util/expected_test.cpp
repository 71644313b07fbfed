/*
 * Exercises a value-or-error type with small helpers: half fails on an odd number, while quarter
 * and check_even pass that failure on through the propagation macros. Since the error carries the
 * refused number, a test can tell which step failed. Other tests compare whole results, move
 * contents out and use a status that has no value.
 */
#include "util/expected.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "util/result.hpp"

namespace expected_test {

namespace {

using ov_core::EngineError;
using ov_core::Expected;
using ov_core::Result;
using ov_core::Status;
using ov_core::Unexpected;

Result<int> half(int v) {
  if (v % 2 != 0) return ov_core::fail(EngineError::invalid_frame_phase(static_cast<std::uint32_t>(v)));
  return v / 2;
}

// The second half sees the halved number: 12 gives 6 and then 3, while 6 gives 3 and fails naming
// 3. An input of 7 fails in the first step and names 7.
Result<int> quarter(int v) {
  OV_ASSIGN(const int h, half(v));
  OV_ASSIGN(const int q, half(h));
  return q;
}

Status check_even(int v) {
  OV_TRY(half(v));
  return {};
}

TEST(Expected, HoldsAValueOrAnError) {
  const Result<int> ok = 4;
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 4);
  EXPECT_EQ(ok.value_or(9), 4);

  const Result<int> bad = ov_core::unported("WinMain quit path", 0x401234);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "WinMain quit path at 0x401234");
  EXPECT_EQ(bad.value_or(9), 9);
  EXPECT_EQ(bad, Unexpected(EngineError::unported_callee("WinMain quit path", 0x401234)));
  EXPECT_NE(ok, bad);
  EXPECT_EQ(ok, Result<int>(4));
}

TEST(Expected, TryAndAssignPassTheFirstErrorOn) {
  EXPECT_EQ(*quarter(12), 3);
  EXPECT_EQ(quarter(6).error(), EngineError::invalid_frame_phase(3));
  EXPECT_EQ(quarter(7).error(), EngineError::invalid_frame_phase(7));
  EXPECT_TRUE(check_even(2));
  EXPECT_EQ(check_even(5).error(), EngineError::invalid_frame_phase(5));
}

TEST(Expected, MovesOnlyValuesThrough) {
  Expected<std::unique_ptr<int>, std::string> holder = std::make_unique<int>(5);
  // A unique_ptr cannot be copied, so this compiles because dereferencing an rvalue holder yields
  // an rvalue.
  std::unique_ptr<int> taken = *std::move(holder);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 5);

  Expected<int, std::string> err = Unexpected(std::string("bad"));
  EXPECT_EQ(std::move(err).error(), "bad");
}

TEST(Expected, VoidStatusDefaultsToSuccess) {
  const Status ok;
  EXPECT_TRUE(ok);
  const Status bad = ov_core::fail(EngineError::invalid_tick_rate());
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.error(), EngineError::invalid_tick_rate());
  EXPECT_NE(ok, bad);
}

}  // namespace

}  // namespace expected_test
