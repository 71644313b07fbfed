#include "state/memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fixture.hpp"
#include "util/fatal.hpp"

namespace memory_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::memory::Undo;
using ov_test::filled;
using ov_test::image_with;

// Bytes 0, 1, 2, ... offset by `start`.
Bytes counting(std::size_t size, u8 start = 0) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<u8>(start + i);
  return b;
}

// The two images' undo logs hold the same entries with the same old bytes.
void expect_same_log(const MemoriaJogo& a, const MemoriaJogo& b, const std::string& what) {
  ASSERT_EQ(a.undo_log().size(), b.undo_log().size()) << what;
  for (std::size_t i = 0; i < a.undo_log().size(); ++i) {
    const Undo& x = a.undo_log()[i];
    const Undo& y = b.undo_log()[i];
    EXPECT_EQ(x.kind, y.kind) << what << " entry " << i;
    EXPECT_EQ(x.address, y.address) << what << " entry " << i;
    EXPECT_EQ(x.length, y.length) << what << " entry " << i;
    const auto xs = a.undo_bytes(x);
    const auto ys = b.undo_bytes(y);
    EXPECT_TRUE(std::equal(xs.begin(), xs.end(), ys.begin(), ys.end())) << what << " entry " << i;
  }
}

// --- Reads ---------------------------------------------------------------------

struct ReadCase {
  u32 address;
  std::size_t size;
  bool ok;
};

TEST(MemoryRead, SucceedsOnlyInsideOneRegion) {
  // A and B touch at 0x1010; C stands alone.
  const MemoriaJogo image = image_with({{0x1000, 16}, {0x1010, 16}, {0x2000, 4}});
  const ReadCase cases[] = {
      {0x1000, 16, true},  {0x100C, 4, true},
      {0x100F, 4, false},  // last byte of A plus three of B: never joined
      {0x100F, 1, true},   {0x1010, 16, true},
      {0x1010, 17, false}, {0x1020, 0, true},  // empty read exactly at the end of a region
      {0x2004, 0, true},   {0x2005, 0, false},
      {0x1FFF, 1, false},                                                             // gap
      {0x0FFF, 1, false},                                                             // below every region
      {0x0, 0, false},     {0x2002, std::numeric_limits<std::size_t>::max(), false},  // offset + size overflows
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " size " << std::dec << c.size);
    const auto r = image.read(c.address, c.size);
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r->size(), c.size);
    } else {
      EXPECT_EQ(r.error(), EngineError::undeclared_access(c.address, c.size));
    }
  }
}

TEST(MemoryRead, DecodesLittleEndianWidths) {
  auto image = MemoriaJogo::from_blocks({{0x400000, Bytes{0x78, 0x56, 0x34, 0x12, 0xFF}}});
  ASSERT_TRUE(image);
  EXPECT_EQ(*image->u8(0x400000), 0x78);
  EXPECT_EQ(*image->u16(0x400000), 0x5678);
  EXPECT_EQ(*image->u32(0x400000), 0x12345678u);
  EXPECT_EQ(*image->u32(0x400001), 0xFF123456u);
  EXPECT_EQ(image->u32(0x400002).error(), EngineError::undeclared_access(0x400002, 4));
  EXPECT_EQ(*image->read_copy(0x400003, 2), (Bytes{0x12, 0xFF}));
  // The trait accessors read and write the same bytes.
  EXPECT_EQ(*image->d(0x400000), 0x12345678u);
  ASSERT_TRUE(image->sd(0x400000, 0xA1B2C3D4));
  EXPECT_EQ(*image->read_copy(0x400000, 4), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
  ASSERT_TRUE(image->sw(0x400003, 0xBEEF));
  EXPECT_EQ(*image->w(0x400003), 0xBEEF);
  ASSERT_TRUE(image->transport_sb(0x400004, 7));
  EXPECT_EQ(*image->b(0x400004), 7);
}

TEST(MemoryOptionalU32, TellsAbsentFromIncomplete) {
  // X alone; Y two bytes after X; Z1 and Z2 touching.
  const MemoriaJogo image = image_with({{0x3000, 4}, {0x3004, 2}, {0x3010, 4}, {0x3014, 4}});
  struct Case {
    u32 address;
    enum { Value, Nothing, Incomplete } expect;
  };
  const Case cases[] = {
      {0x3000, Case::Value},      {0x3014, Case::Value},       {0x2FF0, Case::Nothing},
      {0x3006, Case::Nothing},    {0xFFFFFFFE, Case::Nothing},  // the four bytes would pass 2^32
      {0x2FFE, Case::Incomplete},                               // two bytes of X
      {0x3004, Case::Incomplete},                               // all of Y, then a gap
      {0x3003, Case::Incomplete},                               // X's last byte, then Y
      {0x3012, Case::Incomplete},                               // all four declared, but in two regions
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    const auto r = image.optional_u32(c.address);
    switch (c.expect) {
      case Case::Value:
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, std::optional<u32>(0));
        break;
      case Case::Nothing:
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, std::nullopt);
        break;
      case Case::Incomplete:
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), EngineError::incomplete_field(c.address));
        break;
    }
  }
}

// --- Writes --------------------------------------------------------------------

TEST(MemoryWrite, OutsideARegionChangesNothing) {
  MemoriaJogo image = image_with({{0x1000, 16}, {0x1010, 16}});
  const MemoriaJogo before = image.clone();
  image.begin();
  EXPECT_EQ(image.write(0x100E, Bytes{1, 2, 3}).error(), EngineError::undeclared_access(0x100E, 3));
  EXPECT_EQ(image.set_u32(0x101E, 1).error(), EngineError::undeclared_access(0x101E, 4));
  EXPECT_EQ(image.set_u8(0x0FFF, 1).error(), EngineError::undeclared_access(0x0FFF, 1));
  EXPECT_TRUE(image.undo_log().empty());
  image.commit();
  EXPECT_EQ(image, before);
}

TEST(MemoryWrite, EqualBytesAreNotLogged) {
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x1000, counting(32)));
  const MemoriaJogo before = image.clone();
  image.begin();
  ASSERT_TRUE(image.write(0x1000, counting(20)));  // span entry would be due, if it changed anything
  ASSERT_TRUE(image.set_u16(0x1004, 0x0504));
  ASSERT_TRUE(image.write(0x1010, Bytes{}));
  EXPECT_TRUE(image.undo_log().empty());
  EXPECT_TRUE(image.changes().empty());
  image.rollback();
  EXPECT_EQ(image, before);
}

TEST(MemoryWrite, UpdateWritesAndLogsOnlyAChangedByte) {
  MemoriaJogo image = image_with({{0x1000, 4}});
  ASSERT_TRUE(image.set_u8(0x1002, 0x35));
  image.begin();
  const auto set_low = [](u8 b) { return static_cast<u8>(b | 0x01); };
  ASSERT_TRUE(image.update_u8(0x1002, set_low));
  EXPECT_EQ(*image.u8(0x1002), 0x35);  // already set: nothing written
  EXPECT_TRUE(image.undo_log().empty());
  ASSERT_TRUE(image.update_u8(0x1002, [](u8 b) { return static_cast<u8>(b & ~0x10); }));
  EXPECT_EQ(*image.u8(0x1002), 0x25);
  ASSERT_EQ(image.changes().size(), 1u);
  EXPECT_EQ(image.changes()[0], (std::pair<u32, std::size_t>{0x1002, 1}));
  EXPECT_EQ(image.update_u8(0x1004, set_low).error(), EngineError::undeclared_access(0x1004, 1));
  image.rollback();
  EXPECT_EQ(*image.u8(0x1002), 0x35);
}

TEST(MemoryWrite, AcceptsBytesFromItsOwnView) {
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x1000, counting(16)));
  const auto view = image.read(0x1000, 8);
  ASSERT_TRUE(view);
  ASSERT_TRUE(image.write(0x1004, *view));  // overlapping source and target
  EXPECT_EQ(*image.read_copy(0x1000, 16), (Bytes{0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15}));
}

TEST(MemoryWrite, FillActsAsAWriteOfTheSameBytes) {
  // Each fill runs on one image and the equal write() on a twin: the bytes,
  // the answer and the undo log must match, and both roll back alike.
  struct Case {
    const char* what;
    u32 address;
    std::size_t size;
    u8 byte;
  };
  const Case cases[] = {
      {"already equal: nothing logged", 0x1010, 4, 0x10},
      {"one byte differs at the end", 0x1020, 16, 0x20},
      {"small: an inline entry", 0x1002, 5, 0xAA},
      {"wide: a span entry", 0x1000, 40, 0x00},
      {"empty", 0x1008, 0, 0xFF},
      {"past the region", 0x1030, 17, 0x01},
      {"outside every region", 0x0FF0, 1, 0x01},
  };
  for (const Case& c : cases) {
    Bytes start = counting(64);
    std::fill(start.begin() + 0x10, start.begin() + 0x14, u8{0x10});
    std::fill(start.begin() + 0x20, start.begin() + 0x2F, u8{0x20});
    MemoriaJogo filled_image;
    ASSERT_TRUE(filled_image.declare(0x1000, start));
    MemoriaJogo written = filled_image.clone();
    const MemoriaJogo before = filled_image.clone();
    filled_image.begin();
    written.begin();
    const auto a = filled_image.fill(c.address, c.size, c.byte);
    const auto b = written.write(c.address, Bytes(c.size, c.byte));
    EXPECT_EQ(a.has_value(), b.has_value()) << c.what;
    if (!a && !b) {
      EXPECT_EQ(a.error(), b.error()) << c.what;
    }
    EXPECT_EQ(filled_image, written) << c.what;
    expect_same_log(filled_image, written, c.what);
    filled_image.rollback();
    EXPECT_EQ(filled_image, before) << c.what;
  }
}

TEST(MemoryWrite, ARunActsAsUpdatesOfEachByteInTurn) {
  // Each run goes on one image and update_u8 of its bytes one by one, up to
  // where the run stops, on a twin: the bytes, the count and the undo log
  // must match, and the run rolls back.
  const auto add = [](u8 b) -> std::optional<u8> {
    if (b == 0xFF) return b;             // kept: nothing written
    if (b == 0x40) return std::nullopt;  // stops the run
    return static_cast<u8>(b + 1);
  };
  struct Case {
    const char* what;
    u32 address;
    std::size_t size;
    std::size_t passed;  // bytes the run passes
  };
  const Case cases[] = {
      {"every byte changes", 0x1000, 8, 8},
      {"kept bytes are not logged", 0x1010, 8, 8},
      {"stops before the stopping byte", 0x1020, 16, 4},
      {"stops at once", 0x1024, 4, 0},
  };
  for (const Case& c : cases) {
    Bytes start = counting(64);
    std::fill(start.begin() + 0x12, start.begin() + 0x15, u8{0xFF});
    start[0x24] = 0x40;
    MemoriaJogo run;
    ASSERT_TRUE(run.declare(0x1000, start));
    MemoriaJogo twin = run.clone();
    const MemoriaJogo before = run.clone();
    run.begin();
    twin.begin();
    const auto passed = run.update_run(c.address, c.size, add);
    ASSERT_TRUE(passed) << c.what;
    EXPECT_EQ(*passed, c.passed) << c.what;
    for (std::size_t i = 0; i < c.passed; ++i) {
      ASSERT_TRUE(twin.update_u8(static_cast<u32>(c.address + i), [&](u8 b) { return *add(b); })) << c.what;
    }
    EXPECT_EQ(run, twin) << c.what;
    expect_same_log(run, twin, c.what);
    run.rollback();
    EXPECT_EQ(run, before) << c.what;
  }
}

TEST(MemoryWrite, ARunOutsideOneRegionWritesNothing) {
  MemoriaJogo image = image_with({{0x1000, 16}, {0x1010, 16}});
  const MemoriaJogo before = image.clone();
  image.begin();
  const auto inc = [](u8 b) -> std::optional<u8> { return static_cast<u8>(b + 1); };
  EXPECT_EQ(image.update_run(0x100C, 8, inc).error(), EngineError::undeclared_access(0x100C, 8));
  EXPECT_EQ(image.update_run(0x0FFF, 2, inc).error(), EngineError::undeclared_access(0x0FFF, 2));
  EXPECT_TRUE(image.undo_log().empty());
  image.commit();
  EXPECT_EQ(image, before);
}

TEST(MemoryWrite, WrittenFieldsActAsTheirSetters) {
  // A record's fields written from a changed copy on one image, and with
  // set_u8 / set_u16 / set_u32 / write on a twin: the same bytes and log.
  using ov_core::memory::Field;
  constexpr u32 kRecord = 0x1008;
  const Field fields[] = {{3, 1}, {12, 2}, {4, 4}, {0, 1}, {20, 8}, {16, 4}};
  MemoriaJogo batched;
  ASSERT_TRUE(batched.declare(0x1000, counting(48)));
  MemoriaJogo twin = batched.clone();
  const MemoriaJogo before = batched.clone();
  Bytes copy = *batched.read_copy(kRecord, 32);
  copy[3] = 0x77;   // a byte
  copy[13] = 0x99;  // one byte of a word
  copy[20] = 0x01;  // a wide field
  copy[30] = 0xEE;  // outside every field: not written
  batched.begin();
  twin.begin();
  ASSERT_TRUE(batched.write_fields(kRecord, copy, fields));
  for (const Field& f : fields) {
    ASSERT_TRUE(twin.write(kRecord + f.offset, ov_core::ByteView(copy).subspan(f.offset, f.size)));
  }
  EXPECT_EQ(batched, twin);
  EXPECT_NE(*batched.u8(kRecord + 30), 0xEE);
  expect_same_log(batched, twin, "fields");
  EXPECT_EQ(batched.undo_log().size(), 3u);  // fields that did not change are not logged
  batched.rollback();
  EXPECT_EQ(batched, before);
}

TEST(MemoryWrite, WrittenFieldsOutsideATransactionActAsWritesFromTheImagesOwnBytes) {
  // Fields of every width written from a view of the image itself, two
  // bytes below the record so that each source overlaps its target: the
  // same bytes as write() of each field in turn, and nothing logged.
  using ov_core::memory::Field;
  constexpr u32 kRecord = 0x1004;
  const Field fields[] = {{0, 1}, {3, 2}, {6, 4}, {12, 8}, {11, 1}, {24, 4}};
  MemoriaJogo batched;
  ASSERT_TRUE(batched.declare(0x1000, counting(48)));
  MemoriaJogo twin = batched.clone();
  ASSERT_TRUE(batched.write_fields(kRecord, *batched.read(kRecord - 2, 32), fields));
  for (const Field& f : fields) {
    ASSERT_TRUE(twin.write(kRecord + f.offset, *twin.read(kRecord - 2 + f.offset, f.size)));
  }
  EXPECT_EQ(batched, twin);
  EXPECT_TRUE(batched.undo_log().empty());
}

TEST(MemoryWrite, UnloggedBytesAreGivenOnlyWhereWritesTakeNoUndoEntry) {
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x1000, counting(32)));
  ASSERT_TRUE(image.declare(0x1020, counting(8, 0x80)));  // touches the first
  const MemoriaJogo before = image.clone();
  struct Case {
    const char* what;
    u32 address;
    std::size_t size;
    bool given;
  };
  // Outside a transaction: any range in one region.
  const Case outside[] = {
      {"inside a region", 0x1004, 16, true},
      {"a whole region", 0x1020, 8, true},
      {"across two regions", 0x101C, 8, false},
      {"past the last region", 0x1024, 8, false},
  };
  for (const Case& c : outside) {
    std::uint8_t* p = image.unlogged(c.address, c.size);
    EXPECT_EQ(p != nullptr, c.given) << c.what;
    if (p != nullptr) {
      EXPECT_EQ(p, image.read(c.address, c.size)->data()) << c.what;
    }
  }
  // In a transaction: only inside a range logged once.
  image.begin();
  EXPECT_EQ(image.unlogged(0x1004, 16), nullptr);
  image.log_once(0x1004, 16);
  const Case inside[] = {
      {"the logged range", 0x1004, 16, true},
      {"inside it", 0x1008, 4, true},
      {"straddling its end", 0x1010, 16, false},
      {"beside it", 0x1000, 4, false},
  };
  for (const Case& c : inside) EXPECT_EQ(image.unlogged(c.address, c.size) != nullptr, c.given) << c.what;
  // Bytes changed there roll back with the range.
  std::uint8_t* p = image.unlogged(0x1004, 16);
  ASSERT_NE(p, nullptr);
  std::fill(p, p + 16, std::uint8_t{0xEE});
  EXPECT_EQ(*image.u32(0x1010), 0xEEEEEEEEu);
  EXPECT_EQ(image.undo_log().size(), 1u);
  image.rollback();
  EXPECT_EQ(image, before);
}

TEST(MemoryWrite, WrittenFieldsOutsideTheRecordOrItsRegionWriteNothing) {
  using ov_core::memory::Field;
  struct Case {
    const char* what;
    u32 address;
    std::size_t record;
    std::vector<Field> fields;
    EngineError error;
  };
  const std::vector<Case> cases = {
      {"record past the region", 0x1010, 32, {{0, 1}}, EngineError::undeclared_access(0x1010, 32)},
      {"field past the record", 0x1000, 16, {{0, 1}, {14, 4}}, EngineError::undeclared_access(0x100E, 4)},
      {"field wider than a word", 0x1000, 16, {{0, 9}}, EngineError::undeclared_access(0x1000, 9)},
      {"empty field", 0x1000, 16, {{2, 0}}, EngineError::undeclared_access(0x1002, 0)},
  };
  for (const Case& c : cases) {
    MemoriaJogo image;
    ASSERT_TRUE(image.declare(0x1000, counting(32)));
    const MemoriaJogo before = image.clone();
    image.begin();
    const Bytes copy(c.record, 0xAB);
    const auto r = image.write_fields(c.address, copy, c.fields);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_TRUE(image.undo_log().empty()) << c.what;
    image.commit();
    EXPECT_EQ(image, before) << c.what;
  }
}

// --- Declare and remove --------------------------------------------------------

struct DeclareCase {
  const char* what;
  u32 base;
  std::size_t size;
  std::optional<EngineError> error;
};

TEST(MemoryDeclare, KeepsRegionsApartAndInsideTheAddressSpace) {
  const DeclareCase cases[] = {
      {"empty", 0x2000, 0, EngineError::empty_region()},
      {"empty at an existing base", 0x1000, 0, EngineError::empty_region()},
      {"ends exactly at 2^32", 0xFFFFFFF0, 16, std::nullopt},
      {"last byte", 0xFFFFFFFF, 1, std::nullopt},
      {"one byte past 2^32", 0xFFFFFFF0, 17, EngineError::address_overflow()},
      {"overflow tested before overlap", 0xFFFFFF00, 0x101, EngineError::address_overflow()},
      {"adjacent below", 0x0FF0, 0x10, std::nullopt},
      {"adjacent above", 0x1010, 0x10, std::nullopt},
      {"between two, touching both", 0x1010, 0xFF0, std::nullopt},
      {"same base", 0x1000, 1, EngineError::overlapping_regions()},
      {"into the start", 0x0FF0, 0x11, EngineError::overlapping_regions()},
      {"last byte of a region", 0x100F, 1, EngineError::overlapping_regions()},
      {"covering a region", 0x0F00, 0x200, EngineError::overlapping_regions()},
      {"into the next region", 0x1010, 0xFF1, EngineError::overlapping_regions()},
  };
  for (const DeclareCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo image = image_with({{0x1000, 0x10}, {0x2000, 0x10}, {0xFFFFFF00, 0x10}});
    const MemoriaJogo before = image.clone();
    const auto r = image.declare(c.base, filled(c.size, 0xAB));
    if (!c.error) {
      ASSERT_TRUE(r) << r.error().display();
      EXPECT_EQ(image.region_count(), 4u);
      EXPECT_EQ(image.region_length(c.base), c.size);
      EXPECT_EQ(*image.u8(static_cast<u32>(c.base + c.size - 1)), 0xAB);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
      EXPECT_EQ(image, before);
      EXPECT_EQ(image.slot_count(), before.slot_count());
    }
  }
}

TEST(MemoryRemove, NeedsTheExactBaseAndHandsBackTheBytes) {
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x1000, counting(8, 0x40)));
  EXPECT_EQ(image.remove(0x1004).error(), EngineError::undeclared_access(0x1004, 1));
  EXPECT_EQ(image.remove(0x0FFF).error(), EngineError::undeclared_access(0x0FFF, 1));
  EXPECT_EQ(image.region_count(), 1u);
  const auto bytes = image.remove(0x1000);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, counting(8, 0x40));
  EXPECT_EQ(image.region_count(), 0u);
  EXPECT_EQ(image.u8(0x1000).error(), EngineError::undeclared_access(0x1000, 1));
  EXPECT_EQ(image.remove(0x1000).error(), EngineError::undeclared_access(0x1000, 1));
}

TEST(MemorySlots, ReuseTheLastFreedSlotAndTheCacheFollowsTheNewRegion) {
  MemoriaJogo image = image_with({{0x1000, 16}, {0x2000, 16}, {0x3000, 16}});
  const std::size_t slot_a = *image.slot_of(0x1000);
  const std::size_t slot_b = *image.slot_of(0x2000);

  // A lookup that misses the page cache moves the last hit to the region it
  // looked at, even when the access fails.
  ASSERT_TRUE(image.u8(0x1000));
  EXPECT_EQ(image.last_hit(), slot_a);
  EXPECT_FALSE(image.u32(0x200E));
  EXPECT_EQ(image.last_hit(), slot_b);

  ASSERT_TRUE(image.u8(0x1005));  // A is in the page cache
  ASSERT_TRUE(image.remove(0x2000));
  ASSERT_TRUE(image.remove(0x1000));  // freed last
  EXPECT_EQ(image.u8(0x1005).error(), EngineError::undeclared_access(0x1005, 1));

  ASSERT_TRUE(image.declare(0x5000, counting(4, 9)));
  EXPECT_EQ(image.slot_of(0x5000), slot_a);
  EXPECT_EQ(image.slot_count(), 3u);
  // A's old slot now holds the new region: A's addresses stay undeclared.
  EXPECT_EQ(image.u8(0x1005).error(), EngineError::undeclared_access(0x1005, 1));
  EXPECT_EQ(*image.u8(0x5003), 12);
  EXPECT_EQ(image.last_hit(), slot_a);

  ASSERT_TRUE(image.declare(0x6000, filled(4)));
  EXPECT_EQ(image.slot_of(0x6000), slot_b);
  ASSERT_TRUE(image.declare(0x7000, filled(4)));
  EXPECT_EQ(image.slot_of(0x7000), 3u);  // no free slot left: appended

  std::vector<u32> bases;
  for (const auto& [base, bytes] : image.blocks()) bases.push_back(base);
  EXPECT_EQ(bases, (std::vector<u32>{0x3000, 0x5000, 0x6000, 0x7000}));
}

// The page cache keeps the slot last found in each page; a slot that now holds
// another region, or a region that does not hold the whole access, must never
// answer from it. Pages 0x1xxx and 0x1021xxx share a cache entry.
TEST(MemoryPageCache, AnswersOnlyForTheRegionThatHoldsTheAccess) {
  MemoriaJogo image = image_with({{0x1000, 16}, {0x1010, 16}, {0x9000, 16}, {0x1021000, 16}});
  ASSERT_TRUE(image.write(0x1000, counting(16, 0x10)));
  ASSERT_TRUE(image.write(0x1010, counting(16, 0x20)));
  ASSERT_TRUE(image.write(0x1021000, counting(16, 0x40)));
  // Alternating between regions of one page, and pages sharing an entry.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(*image.u8(0x1003), 0x13);
    EXPECT_EQ(*image.u8(0x9000), 0);
    EXPECT_EQ(*image.u8(0x1013), 0x23);
    EXPECT_EQ(*image.u8(0x1021003), 0x43);
    EXPECT_EQ(*image.u16(0x100E), 0x1F1E);
  }
  // An access running past the end of its region, with the cache on that region.
  EXPECT_EQ(*image.u8(0x100F), 0x1F);
  EXPECT_EQ(image.u32(0x100E).error(), EngineError::undeclared_access(0x100E, 4));
  EXPECT_EQ(*image.u8(0x9000), 0);
  EXPECT_EQ(image.u32(0x100E).error(), EngineError::undeclared_access(0x100E, 4));

  // The first region's slot taken by a region elsewhere in the same page.
  ASSERT_TRUE(image.remove(0x1000));
  ASSERT_TRUE(image.declare(0x1800, counting(8, 0x80)));
  EXPECT_EQ(*image.u8(0x9000), 0);
  EXPECT_EQ(image.u8(0x1003).error(), EngineError::undeclared_access(0x1003, 1));
  EXPECT_EQ(*image.u8(0x1804), 0x84);
  EXPECT_EQ(*image.u8(0x1013), 0x23);
  EXPECT_EQ(image.set_u8(0x1003, 1).error(), EngineError::undeclared_access(0x1003, 1));

  // A rolled back removal brings the region back under its old slot or another.
  image.begin();
  ASSERT_TRUE(image.remove(0x1010));
  EXPECT_EQ(image.u8(0x1013).error(), EngineError::undeclared_access(0x1013, 1));
  image.rollback();
  EXPECT_EQ(*image.u8(0x1013), 0x23);
  EXPECT_EQ(*image.u8(0x1021003), 0x43);

  // A copy answers from its own regions.
  MemoriaJogo copy = image.clone();
  ASSERT_TRUE(copy.set_u8(0x1013, 0x99));
  EXPECT_EQ(*copy.u8(0x1013), 0x99);
  EXPECT_EQ(*image.u8(0x1013), 0x23);
}

// The page cache answers at the edges of a region as the search does: the same
// accesses are held whether the region's entry is in the cache or not,
// including one of no bytes just past the end and sizes whose low 32 bits
// alone would fit.
TEST(MemoryPageCache, EdgesOfARegionAnswerTheSameWithAndWithoutTheCache) {
  struct Case {
    u32 address;
    std::size_t size;
    bool held;
  };
  const std::vector<Case> cases = {
      {0x1000, 16, true},
      {0x1000, 17, false},
      {0x100F, 1, true},
      {0x1010, 0, true},
      {0x1010, 1, false},
      {0x0FFF, 1, false},
      {0x0FFF, 2, false},
      {0x1011, 0, false},
      {0x1008, 0x1'0000'0004ULL, false},
      {0x1000, 0x1'0000'0000ULL, false},
      {0x1008, std::numeric_limits<std::size_t>::max(), false},
  };
  for (const Case& c : cases) {
    const MemoriaJogo cold = image_with({{0x1000, 16}, {0x3000, 16}});
    MemoriaJogo warm = image_with({{0x1000, 16}, {0x3000, 16}});
    ASSERT_TRUE(warm.u8(0x1000));  // the region's page entry now in the cache
    EXPECT_EQ(cold.contains(c.address, c.size), c.held) << std::hex << c.address << " " << c.size;
    EXPECT_EQ(warm.contains(c.address, c.size), c.held) << std::hex << c.address << " " << c.size;
    EXPECT_EQ(warm.contains(c.address, c.size), c.held) << std::hex << c.address << " " << c.size;
  }
}

// A move hands the cache over with the regions; the image moved from answers
// nothing until it declares regions of its own.
TEST(MemoryPageCache, FollowsTheRegionsThroughAMove) {
  MemoriaJogo image = image_with({{0x1000, 16}});
  ASSERT_TRUE(image.write(0x1000, counting(16, 0x10)));
  EXPECT_EQ(*image.u8(0x1003), 0x13);
  MemoriaJogo moved = std::move(image);
  EXPECT_EQ(*moved.u8(0x1003), 0x13);
  EXPECT_EQ(image.u8(0x1003).error(), EngineError::undeclared_access(0x1003, 1));  // NOLINT(bugprone-use-after-move)
  ASSERT_TRUE(image.declare(0x1000, counting(4, 0x50)));
  EXPECT_EQ(*image.u8(0x1003), 0x53);
  EXPECT_EQ(*moved.u8(0x1003), 0x13);
  MemoriaJogo other;
  other = std::move(moved);
  EXPECT_EQ(*other.u16(0x100E), 0x1F1E);
  EXPECT_EQ(moved.u8(0x1003).error(), EngineError::undeclared_access(0x1003, 1));  // NOLINT(bugprone-use-after-move)
}

// The program's data (0x00400000 and up) and the heap (0x40000000 and up)
// are read in turn all through a tick: their pages, and pages 4 or 16 MiB
// apart, keep entries of their own, so that going back to the first region
// finds it in the cache (the last miss stays the second's). Pages that do
// share an entry send the third lookup to the search.
TEST(MemoryPageCache, DataAndHeapPagesKeepEntriesOfTheirOwn) {
  struct Case {
    u32 first;
    u32 second;
    bool shared;
  };
  const std::vector<Case> cases = {
      {0x00496000, 0x40496000, false},  // 1 GiB apart
      {0x00496000, 0x01496000, false},  // 16 MiB apart
      {0x00400000, 0x00800000, false},  // 4 MiB apart
      {0x0049E000, 0x4009E000, false},  // data and the heap's first pages
      {0x00496000, 0x014B6000, true},
  };
  for (const Case& c : cases) {
    MemoriaJogo image = image_with({{c.first, 16}, {c.second, 16}});
    const std::size_t first = *image.slot_of(c.first);
    const std::size_t second = *image.slot_of(c.second);
    ASSERT_TRUE(image.u8(c.first + 1));
    EXPECT_EQ(image.last_hit(), first);
    ASSERT_TRUE(image.u16(c.second + 2));
    EXPECT_EQ(image.last_hit(), second);
    ASSERT_TRUE(image.u32(c.first + 4));
    EXPECT_EQ(image.last_hit(), c.shared ? first : second) << std::hex << c.first << " " << c.second;
  }
}

// A miss fills the entries of the region's next pages too, up to 8 pages on:
// a later access there finds the region without the search (the last miss
// stays the one between), one further on or below goes to the search, and a
// region sharing a page with it is still found.
TEST(MemoryPageCache, AMissFillsTheEntriesOfTheRegionsNextPages) {
  struct Case {
    u32 address;
    bool searched;
  };
  const std::vector<Case> cases = {
      {0x10000, false}, {0x13FFF, false}, {0x18FFF, false}, {0x19000, true},
      {0x0F000, true},  {0x1A7F0, true},  {0x1A800, true},
  };
  for (const Case& c : cases) {
    MemoriaJogo image = image_with({{0x10000, 0xA800}, {0x1A800, 16}, {0x0F000, 16}, {0x80000, 16}});
    const std::size_t big = *image.slot_of(0x10000);
    const std::size_t between = *image.slot_of(0x80000);
    ASSERT_TRUE(image.u8(0x10004));
    EXPECT_EQ(image.last_hit(), big);
    ASSERT_TRUE(image.u8(0x80000));
    ASSERT_TRUE(image.u8(c.address)) << std::hex << c.address;
    EXPECT_EQ(image.last_hit() != between, c.searched) << std::hex << c.address;
  }
  MemoriaJogo image = image_with({{0x10000, 0xA800}, {0x1A800, 16}});
  ASSERT_TRUE(image.write(0x1A800, counting(16, 0x30)));
  ASSERT_TRUE(image.u8(0x15000));  // fills up to the big region's last page
  EXPECT_EQ(*image.u8(0x1A801), 0x31);
  EXPECT_EQ(image.u16(0x1A7FF).error(), EngineError::undeclared_access(0x1A7FF, 2));
}

// A move hands over, with the cache, the knowledge that lookups filled it: a
// layout change of the image moved to must still empty it, or the removed
// region's old entry would answer for bytes that are gone.
TEST(MemoryPageCache, ALayoutChangeAfterAMoveEmptiesTheCacheItTook) {
  MemoriaJogo image = image_with({{0x1000, 16}});
  ASSERT_TRUE(image.set_u8(0x100C, 7));  // the region's entry now in the cache
  MemoriaJogo moved = std::move(image);
  ASSERT_TRUE(moved.remove(0x1000));
  ASSERT_TRUE(moved.declare(0x1000, counting(4, 0x50)));
  EXPECT_EQ(moved.u8(0x100C).error(), EngineError::undeclared_access(0x100C, 1));
  EXPECT_EQ(*moved.u8(0x1003), 0x53);
  MemoriaJogo other;
  other = std::move(moved);
  ASSERT_TRUE(other.remove(0x1000));
  EXPECT_EQ(other.u8(0x1003).error(), EngineError::undeclared_access(0x1003, 1));
}

// A typed write whose page is not in the cache takes another way than one
// whose page is: both change the same bytes, give the same errors and log the
// same entries, and a rollback restores the bytes.
TEST(MemoryPageCache, TypedWritesActTheSameWithAndWithoutTheCache) {
  struct Case {
    const char* what;
    std::function<ov_core::Status(MemoriaJogo&)> write;
  };
  const std::vector<Case> cases = {
      {"u8", [](MemoriaJogo& m) { return m.set_u8(0x100F, 0xAB); }},
      {"u16", [](MemoriaJogo& m) { return m.set_u16(0x1006, 0xBEEF); }},
      {"u32", [](MemoriaJogo& m) { return m.set_u32(0x100C, 0xDEADBEEF); }},
      {"u16 past the end", [](MemoriaJogo& m) { return m.set_u16(0x100F, 1); }},
      {"u32 before the start", [](MemoriaJogo& m) { return m.set_u32(0x0FFE, 1); }},
      {"u8 unchanged", [](MemoriaJogo& m) { return m.set_u8(0x1002, 2); }},
  };
  for (const Case& c : cases) {
    MemoriaJogo cold = image_with({{0x1000, 16}});
    ASSERT_TRUE(cold.write(0x1000, counting(16)));
    MemoriaJogo warm = cold.clone();
    ASSERT_TRUE(warm.u8(0x1000));  // the clone starts with an empty cache
    const MemoriaJogo before = cold.clone();
    cold.begin();
    warm.begin();
    const ov_core::Status a = c.write(cold);
    const ov_core::Status b = c.write(warm);
    EXPECT_EQ(a, b) << c.what;
    EXPECT_TRUE(cold == warm) << c.what;
    expect_same_log(cold, warm, c.what);
    EXPECT_EQ(cold.undo_log().size(), a && !std::string(c.what).ends_with("unchanged") ? 1u : 0u) << c.what;
    cold.rollback();
    EXPECT_TRUE(cold == before) << c.what;
  }
}

// --- Transactions --------------------------------------------------------------

std::vector<Undo::Kind> kinds(const MemoriaJogo& image) {
  std::vector<Undo::Kind> out;
  for (const Undo& u : image.undo_log()) out.push_back(u.kind);
  return out;
}

TEST(MemoryTransaction, RollbackUndoesWritesDeclarationsAndRemovals) {
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x1000, counting(32)));
  ASSERT_TRUE(image.declare(0x2000, counting(8, 0x80)));
  image.set_rules(1);
  const MemoriaJogo before = image.clone();

  image.begin();
  EXPECT_FALSE(image.layout_changed());
  ASSERT_TRUE(image.set_u16(0x1000, 0xEEFF));
  ASSERT_TRUE(image.write(0x1008, filled(16, 0x55)));
  EXPECT_FALSE(image.layout_changed());
  ASSERT_TRUE(image.declare(0x3000, filled(4)));
  EXPECT_TRUE(image.layout_changed());
  ASSERT_TRUE(image.remove(0x2000));
  ASSERT_TRUE(image.set_u16(0x3002, 0x1234));
  image.set_rules(3);  // engine values are not part of the transaction

  EXPECT_EQ(kinds(image), (std::vector<Undo::Kind>{Undo::Kind::Write, Undo::Kind::Span, Undo::Kind::Declaration,
                                                   Undo::Kind::Removal, Undo::Kind::Write}));
  const Undo& first = image.undo_log().front();
  EXPECT_EQ(first.length, 2u);
  EXPECT_EQ(first.old, (std::array<u8, 8>{0, 1, 0, 0, 0, 0, 0, 0}));
  const ov_core::ByteView span = image.undo_bytes(image.undo_log()[1]);
  EXPECT_EQ(Bytes(span.begin(), span.end()), counting(16, 8));
  const ov_core::ByteView removed = image.undo_bytes(image.undo_log()[3]);
  EXPECT_EQ(Bytes(removed.begin(), removed.end()), counting(8, 0x80));
  EXPECT_TRUE(image.undo_bytes(image.undo_log()[2]).empty());
  EXPECT_EQ(image.changes(), (std::vector<std::pair<u32, std::size_t>>{{0x1000, 2}, {0x1008, 16}, {0x3002, 2}}));

  image.rollback();
  EXPECT_EQ(image, before);
  EXPECT_EQ(*image.read_copy(0x2000, 8), counting(8, 0x80));
  EXPECT_FALSE(image.region_length(0x3000));
  EXPECT_FALSE(image.layout_changed());
  EXPECT_FALSE(image.in_transaction());
  EXPECT_TRUE(image.undo_log().empty());
  EXPECT_EQ(image.rules(), 3u);
}

// A view of the image's bytes stays valid, showing each write, while the
// layout stamp stands; every change of the layout, copy or assignment draws
// a stamp no image had before, so a view kept across one is never trusted.
TEST(MemoryLayoutStamp, StandsAcrossWritesAndIsNewAfterEveryLayoutChange) {
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x1000, counting(32)));
  const ov_core::ByteView view = *image.read(0x1000, 32);
  const std::uint64_t first = image.layout_stamp();
  image.begin();
  ASSERT_TRUE(image.set_u16(0x1000, 0xBEEF));
  ASSERT_TRUE(image.write(0x1008, filled(4, 0x55)));
  ASSERT_TRUE(image.fill(0x1010, 2, 9));
  EXPECT_EQ(image.layout_stamp(), first);
  EXPECT_EQ(view[0], 0xEF);
  EXPECT_EQ(view[9], 0x55);
  EXPECT_EQ(view[0x11], 9);
  image.rollback();  // writes only: put back in place
  EXPECT_EQ(image.layout_stamp(), first);
  EXPECT_EQ(Bytes(view.begin(), view.end()), counting(32));

  std::vector<std::uint64_t> seen = {first};
  const auto expect_new = [&](const MemoriaJogo& m, const char* what) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), m.layout_stamp()), 0) << what;
    seen.push_back(m.layout_stamp());
  };
  ASSERT_TRUE(image.declare(0x2000, counting(8)));
  expect_new(image, "a declaration");
  ASSERT_TRUE(image.remove(0x2000));
  expect_new(image, "a removal");
  image.begin();
  ASSERT_TRUE(image.declare(0x3000, counting(8)));
  expect_new(image, "a declaration in a transaction");
  ASSERT_TRUE(image.remove(0x1000));
  expect_new(image, "a removal in a transaction");
  image.rollback();
  expect_new(image, "a rollback of both");
  const MemoriaJogo copy = image.clone();
  expect_new(copy, "a copy");
  MemoriaJogo assigned;
  expect_new(assigned, "a new image");
  assigned = copy;
  expect_new(assigned, "a copy assignment");
  MemoriaJogo moved = std::move(assigned);
  expect_new(moved, "a move");
}

TEST(MemoryTransaction, RollbackRestoresARegionWhoseSlotWasReused) {
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x1000, counting(16)));
  ASSERT_TRUE(image.declare(0x2000, counting(8)));
  const MemoriaJogo before = image.clone();
  image.begin();
  ASSERT_TRUE(image.remove(0x1000));
  ASSERT_TRUE(image.declare(0x1000, filled(64, 7)));  // same base, other length, same slot
  ASSERT_TRUE(image.set_u32(0x1010, 1));
  ASSERT_TRUE(image.remove(0x2000));
  image.rollback();
  EXPECT_EQ(image, before);
  EXPECT_EQ(image.region_length(0x1000), 16u);
}

TEST(MemoryTransaction, ARangeLoggedOnceTakesNoEntryPerWriteAndStillRollsBack) {
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x1000, counting(32)));
  ASSERT_TRUE(image.declare(0x2000, counting(8, 0x80)));
  const MemoriaJogo before = image.clone();
  image.begin();
  ASSERT_TRUE(image.set_u8(0x1000, 0xAA));  // logged before the range
  image.log_once(0x1004, 16);
  image.log_once(0x1FFC, 8);  // not in one region: nothing logged
  ASSERT_EQ(image.undo_log().size(), 2u);
  ASSERT_TRUE(image.set_u32(0x1004, 0x11223344));
  ASSERT_TRUE(image.set_u16(0x1004, 0x5566));
  ASSERT_TRUE(image.write(0x1008, filled(12, 9)));
  ASSERT_TRUE(image.fill(0x1010, 4, 3));
  ASSERT_TRUE(image.update_u8(0x1013, [](u8 b) { return static_cast<u8>(b + 1); }));
  EXPECT_EQ(image.undo_log().size(), 2u);      // every write inside the range
  ASSERT_TRUE(image.set_u16(0x1013, 0x7777));  // straddles its end: logged
  ASSERT_TRUE(image.set_u8(0x2000, 1));        // outside it: logged
  // The range's region replaced: the rollback still ends where it began.
  ASSERT_TRUE(image.remove(0x1000));
  ASSERT_TRUE(image.declare(0x1000, filled(32, 0xEE)));
  ASSERT_TRUE(image.set_u8(0x1005, 0));
  EXPECT_EQ(kinds(image), (std::vector<Undo::Kind>{Undo::Kind::Write, Undo::Kind::Span, Undo::Kind::Write,
                                                   Undo::Kind::Write, Undo::Kind::Removal, Undo::Kind::Declaration}));
  image.rollback();
  EXPECT_EQ(image, before);
  // The next transaction logs every write again.
  image.begin();
  ASSERT_TRUE(image.set_u8(0x1005, 0x42));
  EXPECT_EQ(image.undo_log().size(), 1u);
  image.commit();
  // Outside a transaction the range logs nothing.
  image.log_once(0x1004, 16);
  EXPECT_TRUE(image.undo_log().empty());
}

TEST(MemoryTransaction, RangesLoggedOnceAreFoundWhicheverPagesTheyLieOn) {
  // A range over a page boundary, and a write on a page 64 pages away that
  // the lookup of the ranges tells apart from its pages only by address.
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x10000, Bytes(0x90000, 1)));
  struct Case {
    const char* what;
    u32 address;
    bool logged;
  };
  const Case cases[] = {
      {"inside, on the range's first page", 0x10FF0, false},
      {"inside, on its second page", 0x1100C, false},
      {"straddling its end", 0x1100E, true},
      {"before it on its first page", 0x10FEC, true},
      {"on a page 64 pages on", 0x50FF0, true},
      {"on a page 64 pages on, past the range's end", 0x51008, true},
      {"on another page", 0x12000, true},
  };
  image.begin();
  image.log_once(0x10FF0, 0x20);
  for (const Case& c : cases) {
    const std::size_t entries = image.undo_log().size();
    ASSERT_TRUE(image.set_u32(c.address, 0xA0B0C0D0u ^ c.address)) << c.what;
    EXPECT_EQ(image.undo_log().size() - entries, c.logged ? 1u : 0u) << c.what;
    EXPECT_EQ(image.unlogged(c.address, 4) != nullptr, !c.logged) << c.what;
  }
  image.rollback();
  EXPECT_EQ(*image.u32(0x10FF0), 0x01010101u);
  // A range over more than 64 pages: a write beside it is still logged.
  image.begin();
  image.log_once(0x20000, 65 * 4096);
  ASSERT_TRUE(image.set_u8(0x20000 + 64 * 4096, 7));
  EXPECT_EQ(image.undo_log().size(), 1u);
  ASSERT_TRUE(image.set_u8(0x1FFFF, 7));
  ASSERT_TRUE(image.set_u8(0x20000 + 65 * 4096, 7));
  EXPECT_EQ(image.undo_log().size(), 3u);
  image.commit();
  // The next transaction has no range: every changing write is logged.
  image.begin();
  ASSERT_TRUE(image.set_u8(0x10FF0, 9));
  ASSERT_TRUE(image.set_u8(0x20010, 9));
  EXPECT_EQ(image.undo_log().size(), 2u);
  image.commit();
}

TEST(MemoryTransaction, ALogThatOutgrowsItsRoomKeepsEveryEntryInOrder) {
  // More writes than the log first has room for, over two regions, each byte
  // written again and again: every changing write is an entry, in order,
  // with the bytes it replaced; one that changes nothing is none; the
  // rollback restores the image.
  MemoriaJogo image;
  ASSERT_TRUE(image.declare(0x1000, counting(64)));
  ASSERT_TRUE(image.declare(0x40000000, counting(64, 0x80)));
  const MemoriaJogo before = image.clone();
  image.begin();
  std::vector<std::pair<u32, u8>> expected;  // (address, old byte) per entry
  for (u32 i = 0; i < 20000; ++i) {
    const u32 address = (i % 2 == 0 ? 0x1000u : 0x40000000u) + (i / 2) % 64;
    const u8 value = static_cast<u8>(i * 7);
    const u8 old = *image.u8(address);
    ASSERT_TRUE(image.set_u8(address, value));
    if (value != old) expected.emplace_back(address, old);
    ASSERT_TRUE(image.set_u8(address, value));  // the same value again
  }
  ASSERT_EQ(image.undo_log().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Undo& u = image.undo_log()[i];
    ASSERT_EQ(u.kind, Undo::Kind::Write) << i;
    ASSERT_EQ(u.address, expected[i].first) << i;
    ASSERT_EQ(u.length, 1u) << i;
    ASSERT_EQ(u.old[0], expected[i].second) << i;
  }
  image.rollback();
  EXPECT_EQ(image, before);
}

TEST(MemoryTransaction, CommitKeepsTheChanges) {
  MemoriaJogo image = image_with({{0x1000, 8}});
  image.begin();
  ASSERT_TRUE(image.set_u32(0x1000, 0xDEADBEEF));
  ASSERT_TRUE(image.declare(0x2000, filled(2)));
  image.commit();
  EXPECT_FALSE(image.in_transaction());
  EXPECT_FALSE(image.layout_changed());
  EXPECT_TRUE(image.undo_log().empty());
  image.rollback();  // nothing left to undo
  EXPECT_EQ(*image.u32(0x1000), 0xDEADBEEFu);
  EXPECT_TRUE(image.region_length(0x2000));
}

TEST(MemoryTransaction, NestedBeginIsFatal) {
  MemoriaJogo image = image_with({{0x1000, 8}});
  image.begin();
  try {
    image.begin();
    FAIL() << "no fatal failure";
  } catch (const ov_core::Fatal& f) {
    EXPECT_EQ(std::string(f.what()), "nested memory transaction");
  }
  // A new transaction may start after the open one ends.
  image.commit();
  image.begin();
  EXPECT_TRUE(image.in_transaction());
}

TEST(MemoryTransaction, WritesOutsideATransactionLogNothing) {
  MemoriaJogo image = image_with({{0x1000, 8}});
  ASSERT_TRUE(image.set_u32(0x1000, 5));
  ASSERT_TRUE(image.declare(0x2000, filled(1)));
  EXPECT_TRUE(image.undo_log().empty());
  EXPECT_FALSE(image.layout_changed());
}

// --- Copies and equality -------------------------------------------------------

TEST(MemoryEquality, ComparesRegionsAndRuntimeOnly) {
  struct Case {
    const char* what;
    std::function<void(MemoriaJogo&)> change;
    bool equal;
  };
  const Case cases[] = {
      {"order queue",
       [](MemoriaJogo& m) {
         m.order_queue().put(3, {{0x0102}, 0});
       },
       true},
      {"rules, path work and record-all",
       [](MemoriaJogo& m) {
         m.set_rules(2);
         m.set_path_work(99);
         m.set_record_all(false);
       },
       true},
      {"undo log of writes that were written back",
       [](MemoriaJogo& m) {
         m.begin();
         (void)m.set_u8(0x1000, 1);
         (void)m.set_u8(0x1000, 0);
       },
       true},
      {"slot layout",
       [](MemoriaJogo& m) {
         auto bytes = m.remove(0x1000);
         (void)m.declare(0x9000, filled(1));
         (void)m.declare(0x1000, std::move(*bytes));
         (void)m.remove(0x9000);
       },
       true},
      {"one byte", [](MemoriaJogo& m) { (void)m.set_u8(0x2003, 1); }, false},
      {"split region",
       [](MemoriaJogo& m) {
         (void)m.remove(0x2000);
         (void)m.declare(0x2000, filled(2));
         (void)m.declare(0x2002, filled(2));
       },
       false},
      {"extra region", [](MemoriaJogo& m) { (void)m.declare(0x3000, filled(1)); }, false},
      {"attached runtime", [](MemoriaJogo& m) { m.attach_runtime({}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MemoriaJogo a = image_with({{0x1000, 8}, {0x2000, 4}});
    MemoriaJogo b = a.clone();
    c.change(b);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(b == a, c.equal);
  }
}

TEST(MemoryEquality, RuntimesCompareByEvents) {
  MemoriaJogo a = image_with({{0x1000, 8}});
  MemoriaJogo b = a.clone();
  a.attach_runtime({});
  b.attach_runtime({});
  EXPECT_EQ(a, b);
  ov_core::player::PlayerEvent e;
  e.words[0] = 7;
  b.runtime()->events.push_back(e);
  EXPECT_NE(a, b);
}

TEST(MemoryClone, IsDeepAndCarriesEveryField) {
  MemoriaJogo image = image_with({{0x1000, 8}, {0x2000, 8}});
  image.set_rules(3);
  image.set_path_work(17);
  image.set_record_all(false);
  image.order_queue().put(5, {{1, 2}, 1});
  image.attach_runtime({});
  ASSERT_TRUE(image.remove(0x2000));
  image.begin();
  ASSERT_TRUE(image.set_u8(0x1000, 9));

  MemoriaJogo copy = image.clone();
  EXPECT_EQ(copy, image);
  EXPECT_TRUE(copy.in_transaction());
  EXPECT_EQ(copy.undo_log().size(), 1u);
  EXPECT_EQ(copy.rules(), 3u);
  EXPECT_EQ(copy.path_work(), 17u);
  EXPECT_FALSE(copy.record_all());
  EXPECT_EQ(copy.order_queue(), image.order_queue());
  EXPECT_TRUE(copy.runtime());
  EXPECT_EQ(copy.slot_count(), image.slot_count());

  // Rolling the copy back leaves the original's transaction alone.
  copy.rollback();
  EXPECT_EQ(*copy.u8(0x1000), 0);
  EXPECT_EQ(*image.u8(0x1000), 9);
  EXPECT_TRUE(image.in_transaction());
  // The freed slot travelled with the copy.
  ASSERT_TRUE(copy.declare(0x4000, filled(1)));
  EXPECT_EQ(copy.slot_of(0x4000), 1u);
}

TEST(MemoryNew, StartsEmptyWithRecordAllSet) {
  const MemoriaJogo image;
  EXPECT_EQ(image.region_count(), 0u);
  EXPECT_EQ(image.slot_count(), 0u);
  EXPECT_FALSE(image.in_transaction());
  EXPECT_FALSE(image.layout_changed());
  EXPECT_FALSE(image.runtime());
  EXPECT_TRUE(image.order_queue().empty());
  EXPECT_EQ(image.rules(), 0u);
  EXPECT_EQ(image.path_work(), 0u);
  EXPECT_TRUE(image.record_all());
  EXPECT_EQ(image.last_hit(), 0u);
}

TEST(MemoryFromBlocks, DeclaresInOrderAndStopsAtTheFirstError) {
  auto image = MemoriaJogo::from_blocks({{0x2000, filled(4, 2)}, {0x1000, filled(4, 1)}, {0x3000, filled(1)}});
  ASSERT_TRUE(image);
  const auto blocks = image->blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].first, 0x1000u);
  EXPECT_EQ(blocks[0].second[0], 1);
  EXPECT_EQ(blocks[1].first, 0x2000u);
  EXPECT_EQ(image->slot_of(0x2000), 0u);

  EXPECT_EQ(MemoriaJogo::from_blocks({{0x1000, filled(4)}, {0x1002, filled(4)}, {0, Bytes{}}}).error(),
            EngineError::overlapping_regions());
  EXPECT_EQ(MemoriaJogo::from_blocks({{0x1000, Bytes{}}}).error(), EngineError::empty_region());
}

}  // namespace

}  // namespace memory_test
