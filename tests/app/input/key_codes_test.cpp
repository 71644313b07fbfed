/*
 * Checks the mapping from scan codes to the key codes used in the bindings: known pairs, such as
 * 28 to 36 for Return, empty results for positions without a code, and no code shared by two
 * positions.
 */
#include "Ostvar/input/key_codes.hpp"

#include <gtest/gtest.h>

#include <set>

namespace key_codes_test {
namespace {

using ostvar::input::key_code_of_scan;

TEST(KeyCodes, KeyPositionsMapToTheCodesOfTheKeyBindingsFile) {
  struct Case {
    std::uint32_t scan;
    std::uint16_t code;
  };
  // The default bindings' keys, and the two page keys.
  const Case cases[] = {{28, 36},   {96, 76},   {1, 53},  {57, 49}, {105, 123}, {103, 126}, {106, 124},
                        {108, 125}, {111, 117}, {45, 7},  {15, 48}, {11, 29},   {2, 18},    {10, 25},
                        {102, 115}, {52, 47},   {51, 43}, {35, 4},  {104, 116}, {109, 121}};
  for (const Case& c : cases) EXPECT_EQ(key_code_of_scan(c.scan), c.code) << c.scan;
  EXPECT_EQ(key_code_of_scan(0), std::nullopt);
  EXPECT_EQ(key_code_of_scan(240), std::nullopt);
}

TEST(KeyCodes, NoTwoPositionsShareACode) {
  std::set<std::uint16_t> seen;
  for (std::uint32_t scan = 0; scan < 256; ++scan) {
    if (const auto code = key_code_of_scan(scan)) {
      // `second` is false when the code was already in the set, which would make two physical keys
      // trigger one binding.
      EXPECT_TRUE(seen.insert(*code).second) << scan;
    }
  }
  EXPECT_EQ(seen.size(), 101u);
}

}  // namespace
}  // namespace key_codes_test
