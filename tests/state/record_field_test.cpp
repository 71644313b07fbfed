#include "state/record_field.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "state/memory.hpp"
#include "state/record_reader.hpp"
#include "util/fatal.hpp"

namespace record_field_test {

namespace {

using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::i16;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace record = ov_core::record;

constexpr u32 kBase = 0x1000;

// One region of `size` bytes at kBase, byte i holding 7 × i + 3.
MemoriaJogo image(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<u8>(i * 7 + 3);
  MemoriaJogo m;
  EXPECT_TRUE(m.declare(kBase, b).has_value());
  return m;
}

// A field is read at its own width: the type of a read is the field's.
constexpr record::Field<u16> kWord{126};
constexpr record::Field<i16> kSigned{128};
static_assert(std::is_same_v<decltype(std::declval<const MemoriaJogo&>().get(0u, kWord)), ov_core::Result<u16>>);
static_assert(std::is_same_v<decltype(std::declval<const MemoriaJogo&>().get(0u, kSigned)), ov_core::Result<i16>>);
// A write takes the field's type: put(r, kWord, u32{5}) narrows and does not
// compile under the project's warnings.

TEST(RecordField, GetReadsWhatTheRawReadsRead) {
  const MemoriaJogo m = image(64);
  EXPECT_EQ(*m.get(kBase, record::Field<u8>{5}), *m.u8(kBase + 5));
  EXPECT_EQ(*m.get(kBase, record::Field<u16>{9}), *m.u16(kBase + 9));
  EXPECT_EQ(*m.get(kBase, record::Field<u32>{13}), *m.u32(kBase + 13));
  EXPECT_EQ(*m.get(kBase + 8, record::Field<u16>{1}), *m.u16(kBase + 9));
  // Signed fields read the same bytes as their two's complement.
  EXPECT_EQ(*m.get(kBase, record::Field<i16>{9}), static_cast<i16>(*m.u16(kBase + 9)));
}

TEST(RecordField, AtTheRegionEdge) {
  const MemoriaJogo m = image(16);
  // The last two bytes of the region read; one byte further is refused as
  // the raw read refuses it.
  EXPECT_EQ(*m.get(kBase, record::Field<u16>{14}), *m.u16(kBase + 14));
  EXPECT_EQ(m.get(kBase, record::Field<u16>{15}).error(), EngineError::undeclared_access(kBase + 15, 2));
  EXPECT_EQ(m.get(kBase, record::Field<u32>{13}).error(), m.u32(kBase + 13).error());
}

TEST(RecordField, PutWritesAndLogsWhatTheRawWritesDo) {
  struct Case {
    const char* what;
    u32 offset;
    u32 value;
  };
  const Case cases[] = {{"a new word", 10, 0xBEEF}, {"the same word", 10, 0}, {"the last word", 14, 0x1234}};
  for (const Case& c : cases) {
    MemoriaJogo by_field = image(16);
    MemoriaJogo raw = image(16);
    const u16 value = c.value != 0 ? static_cast<u16>(c.value) : *raw.u16(kBase + c.offset);
    by_field.begin();
    raw.begin();
    ASSERT_TRUE(by_field.put(kBase, record::Field<u16>{c.offset}, value).has_value()) << c.what;
    ASSERT_TRUE(raw.set_u16(kBase + c.offset, value).has_value()) << c.what;
    EXPECT_EQ(by_field, raw) << c.what;
    EXPECT_EQ(by_field.changes(), raw.changes()) << c.what;
    by_field.rollback();
    EXPECT_EQ(by_field, image(16)) << c.what;
  }
  MemoriaJogo m = image(16);
  EXPECT_EQ(m.put(kBase, record::Field<u32>{13}, 1u).error(), EngineError::undeclared_access(kBase + 13, 4));
  EXPECT_TRUE(m.put(kBase, record::Field<i16>{0}, i16{-2}).has_value());
  EXPECT_EQ(*m.u16(kBase), 0xFFFE);
}

TEST(RecordField, ArrayEntries) {
  constexpr record::Array<u16, 3> kWords{4};
  MemoriaJogo m = image(16);
  EXPECT_EQ(*m.get(kBase, kWords, 2), *m.u16(kBase + 8));
  ASSERT_TRUE(m.put(kBase, kWords, 1, u16{0x0102}).has_value());
  EXPECT_EQ(*m.u16(kBase + 6), 0x0102);
  EXPECT_EQ(kWords.entry<2>().offset, 8u);
  // The entry past the last is refused before anything is read or written,
  // though the bytes it would name lie in the region.
  const MemoriaJogo before = m.clone();
  const auto read = m.get(kBase, kWords, 3);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind(), EngineError::Kind::UnportedCallee);
  EXPECT_FALSE(m.put(kBase, kWords, 3, u16{7}).has_value());
  EXPECT_FALSE(m.put(kBase, kWords, 0xFFFFFFFF, u16{7}).has_value());
  EXPECT_EQ(m, before);
}

TEST(RecordField, ReadsACopiedRecord) {
  const Bytes copy = {0x10, 0x20, 0x30, 0x40};
  EXPECT_EQ(record::read(copy, record::Field<u16>{1}), 0x3020);
  EXPECT_EQ(record::read(copy, record::Field<u8>{3}), 0x40);
  EXPECT_THROW(record::read(copy, record::Field<u16>{3}), ov_core::Fatal);
}

TEST(RecordField, TheWriteFieldsRecordTakesTypedFields) {
  const ov_core::memory::Field f = kWord;
  EXPECT_EQ(f.offset, 126u);
  EXPECT_EQ(f.size, 2u);
}

// --- One reader for the fields of a record ------------------------------------------------

// A reader's field, value or failure, is the image's own: the record whole in
// one region, split over two, partly undeclared, or running past the top of
// the address space.
struct ReaderCase {
  std::string what;
  std::vector<std::pair<u32, std::size_t>> regions;
  u32 base;
  bool whole;
};

TEST(RecordReader, ReadsWhatTheImageReads) {
  constexpr u32 kSize = 32;
  const std::vector<ReaderCase> cases = {
      {"one region", {{0x1000, 64}}, 0x1008, true},
      {"exactly the record", {{0x1000, kSize}}, 0x1000, true},
      {"two touching regions", {{0x1000, 16}, {0x1010, 48}}, 0x1004, false},
      {"tail undeclared", {{0x1000, 20}}, 0x1000, false},
      {"head undeclared", {{0x1010, 64}}, 0x1000, false},
      {"past the top", {{0xFFFFFFF0, 16}}, 0xFFFFFFF0, false},
  };
  const record::Field<u8> bytes[] = {{0}, {3}, {11}, {31}};
  const record::Field<u16> words[] = {{0}, {15}, {16}, {30}};
  const record::Field<u32> dwords[] = {{0}, {13}, {28}};
  for (const ReaderCase& c : cases) {
    MemoriaJogo m;
    u8 fill = 1;
    for (const auto& [base, size] : c.regions) {
      Bytes b(size);
      for (u8& x : b) x = fill++;
      ASSERT_TRUE(m.declare(base, b).has_value()) << c.what;
    }
    const record::Reader<kSize> reader(m, c.base);
    EXPECT_EQ(reader.whole(), c.whole) << c.what;
    const auto same = [&](auto field) {
      const auto mine = reader.get(field);
      const auto image = m.get(c.base, field);
      ASSERT_EQ(mine.has_value(), image.has_value()) << c.what << " field at " << field.offset;
      if (mine) {
        EXPECT_EQ(*mine, *image) << c.what << " field at " << field.offset;
      } else {
        EXPECT_EQ(mine.error(), image.error()) << c.what << " field at " << field.offset;
      }
    };
    for (const auto f : bytes) same(f);
    for (const auto f : words) same(f);
    for (const auto f : dwords) same(f);
  }
}

TEST(RecordReader, AFieldPastTheRecordIsReadFromTheImage) {
  // The reader covers 8 bytes; a field beyond them is still the image's.
  const MemoriaJogo m = image(64);
  const record::Reader<8> reader(m, kBase);
  ASSERT_TRUE(reader.whole());
  EXPECT_EQ(*reader.get(record::Field<u16>{7}), *m.u16(kBase + 7));
  EXPECT_EQ(*reader.get(record::Field<u32>{40}), *m.u32(kBase + 40));
}

// A reader kept across changes of the image reads what the image holds now:
// after a write of one of its fields, after its region is removed (the
// image's failure), and after a region of other bytes is declared in its place.
TEST(LiveRecordReader, ReadsTheImageAsItIsNow) {
  constexpr u32 kSize = 32;
  MemoriaJogo m = image(64);
  record::Live<kSize> live(m, kBase + 8);
  const record::Field<u8> byte{3};
  const record::Field<u16> word{14};
  const record::Field<u32> dword{28};
  const auto same = [&](const char* when) {
    const auto check = [&](auto field) {
      const auto mine = live.get(field);
      const auto image_read = m.get(kBase + 8, field);
      ASSERT_EQ(mine.has_value(), image_read.has_value()) << when << ", field at " << field.offset;
      if (mine) {
        EXPECT_EQ(*mine, *image_read) << when << ", field at " << field.offset;
      } else {
        EXPECT_EQ(mine.error(), image_read.error()) << when << ", field at " << field.offset;
      }
    };
    check(byte);
    check(word);
    check(dword);
  };
  same("as declared");
  ASSERT_TRUE(m.put(kBase + 8, word, 0xBEEF).has_value());
  ASSERT_TRUE(m.set_u32(kBase + 8 + 28, 0x01020304).has_value());
  same("after writes");
  EXPECT_EQ(*live.get(word), 0xBEEFu);
  ASSERT_TRUE(m.remove(kBase).has_value());
  same("with its region removed");
  EXPECT_FALSE(live.get(byte).has_value());
  ASSERT_TRUE(m.declare(kBase, Bytes(64, 0x5A)).has_value());
  same("with other bytes declared in its place");
  EXPECT_EQ(*live.get(dword), 0x5A5A5A5Au);
  // Split over two regions: the image's own reads, values and failures.
  ASSERT_TRUE(m.remove(kBase).has_value());
  ASSERT_TRUE(m.declare(kBase, Bytes(24, 0x11)).has_value());
  ASSERT_TRUE(m.declare(kBase + 24, Bytes(8, 0x22)).has_value());
  same("split over two regions, the tail undeclared");
  // An array entry, in range and past the field's end.
  const record::Array<u16, 2> pair{4};
  EXPECT_EQ(*live.get(pair, 1), *m.get(kBase + 8, pair, 1));
  EXPECT_EQ(live.get(pair, 2).error(), m.get(kBase + 8, pair, 2).error());
}

}  // namespace

}  // namespace record_field_test
