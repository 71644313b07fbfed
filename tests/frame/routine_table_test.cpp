// Name matching of the routine tables: the word-wise comparison agrees with
// plain text equality for every length and every differing byte, and a table
// lookup finds exactly its own names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "frame/routine_table.hpp"

namespace routine_table_test {

namespace {

using ov_core::u32;
using ov_core::frame::NamedRoutine;
using ov_core::frame::RoutineArgs;

// Lengths 0 to 40 take in the empty name, names shorter than a machine word, exact multiples of
// eight and every remainder between them.
TEST(RoutineName, MatchesExactlyTheSameBytesAtEveryLength) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string a;
    for (std::size_t i = 0; i < n; ++i) a.push_back(static_cast<char>('A' + (i * 7) % 26));
    const std::string same = a;  // another buffer
    EXPECT_TRUE(ov_core::frame::same_name(a, same)) << n;
    for (std::size_t i = 0; i < n; ++i) {
      std::string other = a;
      // Flipping 0x20 turns an upper-case letter into its lower-case form ('A' 0x41 becomes 'a'
      // 0x61), so a comparison that ignored case would fail here.
      other[i] = static_cast<char>(other[i] ^ 0x20);
      EXPECT_FALSE(ov_core::frame::same_name(a, other)) << n << " differs at " << i;
    }
    if (n > 0) {
      EXPECT_FALSE(ov_core::frame::same_name(a, std::string_view(a).substr(1))) << n;
      EXPECT_FALSE(ov_core::frame::same_name(std::string_view(a).substr(0, n - 1), a)) << n;
    }
  }
}

ov_core::Result<u32> one(ov_core::memory::MemoriaJogo&, RoutineArgs) { return 1u; }
ov_core::Result<u32> two(ov_core::memory::MemoriaJogo&, RoutineArgs) { return 2u; }

// The last two names share the prefix CaseEst and are 16 and 17 characters long, one filling whole
// eight-byte words and the other running one byte over.
constexpr NamedRoutine kTable[] = {
    {"rand", 0, one},
    {"Random", 0, two},
    {"GetBit", 2, one},
    {"CaseEstIlluminee", 2, two},
    {"CaseEstDecouverte", 2, one},
};

TEST(RoutineTable, FindsEachOwnNameAndNothingElse) {
  for (const NamedRoutine& e : kTable) {
    // The copy puts the name in another buffer, so comparing pointers could not find it. Three
    // entries share one routine, hence the check on the entry's address.
    const std::string copy(e.name);
    EXPECT_EQ(ov_core::frame::find_routine(kTable, copy), &e) << copy;
  }
  for (const std::string_view name :
       {"", "ran", "Rand", "randoM", "GetBits", "CaseEstIlluminef", "CaseEstDecouvertes"}) {
    EXPECT_EQ(ov_core::frame::find_routine(kTable, name), nullptr) << name;
  }
}

}  // namespace

}  // namespace routine_table_test
