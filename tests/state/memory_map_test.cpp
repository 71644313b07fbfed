#include "state/memory_map.hpp"
#include "state/structure_record.hpp"

#include <gtest/gtest.h>

#include "util/error.hpp"

namespace memory_map_test {

namespace {

namespace mm = ov_core::memory_map;
using ov_core::EngineError;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;

// Structure records lie at a fixed place; a slot whose record would reach past
// 2^32 is refused rather than wrapped round to the bottom of the memory.
TEST(MemoryMap, StructureRecordsAreCheckedAgainstTheAddressSpace) {
  constexpr u32 kLastSlot = (0xFFFFFEECu - mm::kStructureTable) / ov_core::structure::kSize;
  struct Case {
    u32 slot;
    bool fits;
    u32 address;
  };
  const Case cases[] = {
      {0, true, 0x49A0C8},
      {999, true, 0x49A0C8 + 276 * 999},
      {0xFFFF, true, 0x49A0C8 + 276 * 0xFFFF},
      {kLastSlot, true, mm::kStructureTable + ov_core::structure::kSize * kLastSlot},
      {kLastSlot + 1, false, 0},
      {0xFFFFFFFF, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const auto record = mm::structure_record(c.slot);
    if (c.fits) {
      EXPECT_EQ(*record, c.address);
    } else {
      EXPECT_EQ(record.error(), EngineError::address_overflow());
    }
  }
}

// Unit records follow the table pointer; the index counts modulo 65,536 and a
// record past 2^32 is refused.
TEST(MemoryMap, UnitRecordsFollowTheTablePointer) {
  MemoriaJogo mem;
  ASSERT_TRUE(mem.declare(mm::kUnitTablePtr, ov_core::Bytes(4, 0)));
  ASSERT_TRUE(mem.set_u32(mm::kUnitTablePtr, 0x2000000));
  EXPECT_EQ(*mm::unit_record(mem, 3), 0x2000000u + 3 * 276);
  EXPECT_EQ(*mm::unit_record(mem, 0x10003), 0x2000000u + 3 * 276);
  ASSERT_TRUE(mem.set_u32(mm::kUnitTablePtr, mm::kLastUnitAddress - 276));
  EXPECT_EQ(*mm::unit_record(mem, 1), mm::kLastUnitAddress);
  EXPECT_EQ(mm::unit_record(mem, 2).error(), EngineError::address_overflow());
}

}  // namespace

}  // namespace memory_map_test
