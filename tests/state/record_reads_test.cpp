#include "state/record_reader.hpp"

#include <gtest/gtest.h>

#include <cstddef>

#include "state/memory.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"

namespace record_reads_test {

namespace {

using ov_core::u32;
using ov_core::memory::MemoriaJogo;
namespace unit = ov_core::unit;

constexpr u32 kRegion = 0x10000;
constexpr u32 kBase = kRegion + 0x100;  // the record

// A unit's step reads its record through a Live's reads: they see the
// step's own writes, and after a change of the layout (the region given back
// with other bytes) the record is viewed again: the reads show the new
// bytes, never the old region's.
TEST(RecordReads, ReadsSeeWritesInPlaceAndAreTakenAgainAfterALayoutChange) {
  MemoriaJogo m = ov_test::image_with({{kRegion, 0x400}});
  ASSERT_TRUE(m.put(kBase, unit::kType, 5));
  ov_core::record::Live<unit::kSize> record(m, kBase);
  const ov_core::record::Reader<unit::kSize> reads = record.reads();
  EXPECT_EQ(reads.get(unit::kType), 5);
  ASSERT_TRUE(m.put(kBase, unit::kType, 6));
  ASSERT_TRUE(m.put(kBase, unit::kEffectTimers, 3, 0x01020304u));
  EXPECT_EQ(reads.get(unit::kType), 6);
  EXPECT_EQ(reads.get(unit::kEffectTimers, 3), 0x01020304u);

  auto bytes = m.remove(kRegion);
  ASSERT_TRUE(bytes);
  (*bytes)[kBase - kRegion + unit::kType.offset] = 9;
  ASSERT_TRUE(m.declare(kRegion, *bytes));
  EXPECT_EQ(record.reads().get(unit::kType), 9);
  EXPECT_EQ(record.reads().get(unit::kEffectTimers, 3), 0x01020304u);
}

// A record cut between two regions, or running past the image's end, is
// read field by field through the image: each field as MemoriaJogo::get
// reads it, a failure included; so is an array entry past its end.
TEST(RecordReads, ARecordNotWholeInOneRegionReadsAsTheImageDoes) {
  struct Case {
    std::size_t region;  // bytes of the region from kRegion
    u32 cut;             // where the region is cut in two (0: not cut)
  };
  const Case cases[] = {
      {0x400, 0},                                       // whole
      {0x400, kBase + unit::kEffectTimers.offset + 6},  // inside entry 1 of the timers
      {0x400, kBase + 2},                               // between the type and the state
      {0x100 + unit::kEffectTimers.offset + 8, 0},      // ends inside entry 2 of the timers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.region << " " << c.cut);
    MemoriaJogo m = ov_test::image_with({{kRegion, c.region}});
    ASSERT_TRUE(m.put(kBase, unit::kType, 7));
    ASSERT_TRUE(m.put(kBase, unit::kEffectTimers, 1, 0xAABBCCDDu));
    if (c.cut != 0) ov_test::split_region(m, c.cut);
    ov_core::record::Live<unit::kSize> record(m, kBase);
    const ov_core::record::Reader<unit::kSize> reads = record.reads();
    EXPECT_EQ(reads.get(unit::kType), m.get(kBase, unit::kType));
    EXPECT_EQ(reads.get(unit::kState), m.get(kBase, unit::kState));
    for (u32 k = 0; k < 6; ++k) EXPECT_EQ(reads.get(unit::kEffectTimers, k), m.get(kBase, unit::kEffectTimers, k)) << k;
  }
}

}  // namespace

}  // namespace record_reads_test
