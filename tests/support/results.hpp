// Results as a test shows them: "ok" or the error's display text, and the
// value of a result the test expects to hold one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "util/result.hpp"

namespace ov_test {

// "ok", or the display text of the error: what a failed expectation prints,
// and a value to compare with an expected error's display().
template <class T>
std::string shown(const ov_core::Result<T>& r) {
  return r ? std::string("ok") : r.error().display();
}

// The value of a result that must hold one; otherwise the failure is recorded
// and a default value stands in, so the test goes on to its other checks.
template <class T>
T must(const ov_core::Result<T>& r) {
  EXPECT_TRUE(r.has_value()) << r.error().display();
  return r.has_value() ? *r : T{};
}

}  // namespace ov_test
