/*
 * Checks the cave stock level against counters planted at fixed addresses: the second stock word
 * less the first, summed over two resources, is divided by the caves, multiplied by 7 and divided
 * by the capacity. Quotient, remainder and divisor are returned, and the quotient's low byte is
 * stored for the player. Input that cannot be computed is refused with the image untouched.
 */
#include "structures/chain_habitation.hpp"

#include <gtest/gtest.h>

#include "support/map_fixture.hpp"

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::chain_habitation::Level;
using ov_core::chain_habitation::level;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::map;

// Player p's counters: +0 and +2 of resources 1 and 2, caves and capacity.
struct Cave {
  u16 now1, kept1, now2, kept2, caves, capacity;
};

void plant(MemoriaJogo& m, u32 p, Cave c) {
  // Stock takes 32 bytes a player and 8 a resource, so resource 1 sits at +8 and resource 2 at
  // +16.
  const u32 stock = 0x4E2EA8 + 32 * p;
  put16(m, stock + 8, c.now1);
  put16(m, stock + 10, c.kept1);
  put16(m, stock + 16, c.now2);
  put16(m, stock + 18, c.kept2);
  put16(m, 0x4DFB2C + 6 * p, c.caves);
  put16(m, 0x4DFB2E + 6 * p, c.capacity);
}

TEST(CaveStockLevel, DividesTheKeptStockByCavesAndCapacity) {
  struct Case {
    const char* what;
    Cave cave;
    Level expected;
  };
  const Case cases[] = {
      // s = 40 + 60 - 10 - 10 = 80; v = (80 / 2) * 7 = 280; L = 280 / 30 = 9, 280 mod 30 = 10.
      {"two caves", {10, 40, 10, 60, 2, 30}, {9, 10, 30}},
      {"nothing kept", {5, 5, 7, 7, 1, 4}, {0, 0, 4}},
      // +0 above +2: the difference wraps to 16 bits: 0 + 0 - 1 - 0 = 0xFFFF.
      {"wrapped difference", {1, 0, 0, 0, 1, 0x7FFF}, {(0xFFFFu * 7) / 0x7FFF, (0xFFFFu * 7) % 0x7FFF, 0x7FFF}},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = game_image();
    plant(m, 2, c.cave);
    const auto r = level(m, 2, 0x41CD55);
    ASSERT_TRUE(r) << c.what << ": " << r.error().display();
    EXPECT_EQ(*r, c.expected) << c.what;
    EXPECT_EQ(get8(m, 0x4DFB30 + 12), static_cast<ov_core::u8>(c.expected.eax)) << c.what;
  }
}

TEST(CaveStockLevel, ZeroDivisorFailsAtTheCallersSite) {
  for (const Cave c : {Cave{0, 9, 0, 9, 0, 5}, Cave{0, 9, 0, 9, 3, 0}}) {
    MemoriaJogo m = game_image();
    plant(m, 1, c);
    // A marker in player 1's level byte: a store made before the divisors are checked would
    // replace 77 and break the comparison with the copy.
    put8(m, 0x4DFB30 + 6, 77);
    const MemoriaJogo before = m;
    for (const u32 site : {0x41CD55u, 0x423635u, 0x41CE92u}) {
      EXPECT_EQ(level(m, 1, site).error(), EngineError::unported_callee("cave stock indicator division", site));
    }
    EXPECT_EQ(m, before);
  }
}

TEST(CaveStockLevel, PlayerOutsideTheTablesIsRefused) {
  MemoriaJogo m = game_image();
  plant(m, 3, {0, 50, 0, 50, 1, 1});
  const MemoriaJogo before = m;
  EXPECT_EQ(level(m, 4, 0x41CD55).error(), EngineError::unported_callee("cave stock indicator player", 0x41CD55));
  EXPECT_EQ(m, before);
}

}  // namespace
