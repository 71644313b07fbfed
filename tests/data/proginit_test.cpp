// Start-up: the legacy image from the executable, the start-up heap, the
// random permutation, and ProgInit on the synthetic CD.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/mission_boot.hpp"
#include "support/fixture.hpp"
#include "support/pe_image.hpp"

namespace {

namespace mb = ov_core::mission_boot;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u32;
using ov_core::u8;
using ov_test::PeImage;

// A small executable: one section at 0x401000 with a few bytes planted.
PeImage small_exe() {
  PeImage pe({{".data", 0x1000, 0x1000, true}});
  // The six letters fill 0x401100 to 0x401105. The tests read the last letter and the zero after
  // it.
  pe.u32(0x401000, 0xDEADBEEF).string(0x401100, "Ostvar");
  return pe;
}

void put32(Bytes& b, std::size_t at, u32 v) { ov_core::le::put_u32(b.data() + at, v); }
void put16(Bytes& b, std::size_t at, ov_core::u16 v) { ov_core::le::put_u16(b.data() + at, v); }
// n must not exceed b.size(), or the end iterator would lie outside the buffer.
Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// File offset of the PE signature. The fields patched below are counted from it: machine at +4,
// section count at +6, optional header size at +20, image base at +52.
constexpr u32 e = PeImage::kPeOffset;
// Section headers are 40 bytes apart. Within one, the virtual size is at +8, the load address
// relative to the image base at +12, the raw size at +16 and the raw offset at +20.
const u32 kHeader0 = PeImage::section_header(0);

TEST(LegacyImage, LoadsSectionsAtTheirLegacyAddresses) {
  PeImage pe = small_exe();
  const Bytes file = pe.build();
  auto mem = mb::image(file);
  ASSERT_TRUE(mem.has_value()) << mem.error().display();
  EXPECT_EQ(mem->region_count(), 1u);
  // One region of 2 MiB covers the whole image, up to 0x5FFFFF, whatever the sections fill. Bytes
  // that no section supplies read as zero.
  EXPECT_EQ(mem->region_length(0x400000), std::optional<std::size_t>(0x200000));
  EXPECT_EQ(mem->u32(0x401000).value(), 0xDEADBEEFu);
  EXPECT_EQ(mem->u8(0x401106).value(), 0);
  EXPECT_EQ(mem->u8(0x401105).value(), 'r');
  EXPECT_EQ(mem->u8(0x400000).value(), 0) << "headers are not loaded";
  EXPECT_EQ(mem->u8(0x5FFFFF).value(), 0);
}

TEST(LegacyImage, VirtualSizeIsIgnoredAndLaterSectionsOverwrite) {
  PeImage pe({{".a", 0x1000, 0x1000, true}, {".b", 0x1800, 0x1000, true}});
  pe.u8(0x401000, 1).u8(0x4011FF, 2).u8(0x401800, 3);
  Bytes file = pe.build();
  // Section .a claims 0x1000 bytes of raw data but the file gives 0x200: cut
  // the virtual size down and let .b overlap .a's second half.
  put32(file, kHeader0 + 8, 0x10);  // virtual size smaller than the raw data
  // Moves .b from 0x401800 to 0x401100 in the header alone. Its raw data still begins with the 3
  // planted at 0x401800, so that byte lands at 0x401100 and the zeros behind it cover the 2 at
  // 0x4011FF.
  put32(file, PeImage::section_header(1) + 12, 0x1100);
  auto mem = mb::image(file);
  ASSERT_TRUE(mem.has_value()) << mem.error().display();
  EXPECT_EQ(mem->u8(0x401000).value(), 1);
  EXPECT_EQ(mem->u8(0x401100).value(), 3) << "the later section wins";
  EXPECT_EQ(mem->u8(0x4011FF).value(), 0) << "overwritten by .b's zeros";
}

// make receives its own copy of a good executable and returns the damaged one, so no case sees the
// changes of another.
struct BadExe {
  std::string what;
  std::function<Bytes(Bytes)> make;
  EngineError error;
};

TEST(LegacyImage, EveryMalformedExecutableGetsItsError) {
  // These three refusals share the address 0x400000 and differ in their text alone, so the text
  // tells which check failed.
  const EngineError mz = EngineError::unported_callee("startup MZ image", 0x400000);
  const EngineError pe_image = EngineError::unported_callee("startup PE image", 0x400000);
  const EngineError pe_base = EngineError::unported_callee("startup PE base", 0x400000);
  // A field that is not wholly inside the file is reported by the offset where it starts, not
  // where the file ends: with e + 55 bytes, three of the four image base bytes are there and the
  // error names e + 52. A wrong value in a complete field gives one of the refusals above.
  const BadExe cases[] = {
      {"empty file", [](Bytes) { return Bytes{}; }, EngineError::incomplete_field(0)},
      {"one byte", [](Bytes) { return Bytes{'M'}; }, EngineError::incomplete_field(0)},
      {"not MZ",
       [](Bytes b) {
         b[0] = 'Z';
         b[1] = 'M';
         return b;
       },
       mz},
      {"MZ, 40 bytes", [](Bytes b) { return cut(b, 40); }, EngineError::incomplete_field(0x3C)},
      {"MZ, 63 bytes", [](Bytes b) { return cut(b, 63); }, EngineError::incomplete_field(0x3C)},
      {"PE offset at the end",
       [](Bytes b) {
         // With 66 bytes the offset field at 0x3C is still whole, but just two bytes remain at 64,
         // too few for the four-byte signature.
         b = cut(b, 66);
         put32(b, 0x3C, 64);
         return b;
       },
       EngineError::incomplete_field(64)},
      {"PE offset far beyond",
       [](Bytes b) {
         put32(b, 0x3C, 0xFFFFFFF0);
         return b;
       },
       EngineError::incomplete_field(0xFFFFFFF0)},
      {"no PE signature",
       [](Bytes b) {
         b[e + 1] = 'X';
         return b;
       },
       pe_image},
      {"machine cut off", [](Bytes b) { return cut(b, e + 5); }, EngineError::incomplete_field(e + 4)},
      {"not i386",
       [](Bytes b) {
         // 0x8664 is the machine number of x86-64.
         put16(b, e + 4, 0x8664);
         return b;
       },
       pe_image},
      {"section count cut off", [](Bytes b) { return cut(b, e + 7); }, EngineError::incomplete_field(e + 6)},
      {"optional header size cut off", [](Bytes b) { return cut(b, e + 21); }, EngineError::incomplete_field(e + 20)},
      {"image base cut off", [](Bytes b) { return cut(b, e + 55); }, EngineError::incomplete_field(e + 52)},
      {"image base 0x10000000",
       [](Bytes b) {
         put32(b, e + 52, 0x10000000);
         return b;
       },
       pe_base},
      {"section header beyond the file",
       [](Bytes b) {
         put16(b, e + 6, 2);
         put32(b, kHeader0 + 16, 0);  // section 0 has no raw data, so section 1 is read next
         // Fourteen bytes of the second header remain, so its address field at +12 is half there.
         // Section 0 must be skipped for this to show: its raw data at 0x200 is cut off too and
         // would be reported first.
         return cut(b, kHeader0 + 40 + 14);
       },
       EngineError::incomplete_field(kHeader0 + 40 + 12)},
      {"raw size cut off", [](Bytes b) { return cut(b, kHeader0 + 18); }, EngineError::incomplete_field(kHeader0 + 16)},
      {"raw offset cut off", [](Bytes b) { return cut(b, kHeader0 + 22); },
       EngineError::incomplete_field(kHeader0 + 20)},
      {"raw data beyond the file", [](Bytes b) { return cut(b, b.size() - 1); }, EngineError::incomplete_field(0x200)},
      {"raw offset near 2^32",
       [](Bytes b) {
         // Offset plus raw size passes 2^32 here, so a sum kept in 32 bits would come out small
         // and seem to lie inside the file.
         put32(b, kHeader0 + 20, 0xFFFFFF00);
         return b;
       },
       EngineError::incomplete_field(0xFFFFFF00)},
      {"section ends beyond 2 MiB",
       [](Bytes b) {
         // The section starts 0x100 bytes before the 2 MiB limit and is longer than that, so its
         // start fits and its end does not.
         put32(b, kHeader0 + 12, 0x1FFF00);
         return b;
       },
       EngineError::address_overflow()},
      {"section end wraps past 2^32",
       [](Bytes b) {
         // The end passes 2^32; wrapped to 32 bits it would look like a small address within the
         // limit.
         put32(b, kHeader0 + 12, 0xFFFFFF00);
         return b;
       },
       EngineError::address_overflow()},
  };
  const Bytes good = small_exe().build();
  // The undamaged file has to load, or the failures below would prove nothing about the single
  // change each case makes.
  ASSERT_TRUE(mb::image(good).has_value());
  for (const BadExe& c : cases) {
    const auto r = mb::image(c.make(good));
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": got " << r.error().display();
  }
}

TEST(LegacyImage, SectionsWithoutRawDataAreSkipped) {
  Bytes file = small_exe().build();
  Bytes no_size = file;
  put32(no_size, kHeader0 + 16, 0);
  put32(no_size, kHeader0 + 20, 0x7FFFFFFF);  // beyond the file, but skipped
  Bytes no_offset = file;
  // An offset of zero also marks a section as having no raw data. Taken literally it would point
  // at the file's own MZ header.
  put32(no_offset, kHeader0 + 20, 0);
  for (const Bytes& b : {no_size, no_offset}) {
    auto mem = mb::image(b);
    ASSERT_TRUE(mem.has_value()) << mem.error().display();
    // The planted 0xDEADBEEF must be missing, which shows that the section was passed over and its
    // memory left at zero.
    EXPECT_EQ(mem->u32(0x401000).value(), 0u);
  }
}

TEST(LegacyImage, DwordReadsLittleEndianOrNamesTheMissingOffset) {
  const Bytes b = {1, 2, 3, 4, 5};
  EXPECT_EQ(mb::dword(b, 0).value(), 0x04030201u);
  EXPECT_EQ(mb::dword(b, 1).value(), 0x05040302u);
  // A read at 2 needs the bytes 2 to 5, and the last index is 4. The offset 9 lies wholly outside.
  EXPECT_EQ(mb::dword(b, 2).error(), EngineError::incomplete_field(2));
  EXPECT_EQ(mb::dword(b, 9).error(), EngineError::incomplete_field(9));
}

TEST(StartupHeap, BlocksOnFourKibibyteBoundariesFilledWithTheFillByte) {
  ov_core::memory::MemoriaJogo mem = ov_test::image_with({{0x400000, 0x200000}});
  mb::Arena arena(0xCD);
  EXPECT_EQ(arena.alloc(mem, 768).value(), 0x40000000u);
  // slot allocates like alloc and also stores the block's address in the image word given, here
  // 0x4E24B4. The 768-byte block before it used up a full 0x1000 of address space.
  EXPECT_EQ(arena.slot(mem, 0x4E24B4, 0x1000).value(), 0x40001000u);
  EXPECT_EQ(arena.alloc(mem, 1).value(), 0x40002000u);
  EXPECT_EQ(arena.next(), 0x40003000u);
  EXPECT_EQ(mem.u32(0x4E24B4).value(), 0x40001000u);
  // The declared region keeps the requested 768 bytes; rounding affects where the next block
  // starts, not this one's length.
  EXPECT_EQ(mem.region_length(0x40000000), std::optional<std::size_t>(768));
  EXPECT_EQ(mem.read_copy(0x40000000, 768).value(), Bytes(768, 0xCD));
  EXPECT_EQ(arena.alloc(mem, 0).error(), EngineError::empty_region());
  // A block that would pass 2^32 is refused before anything is declared.
  const std::size_t regions = mem.region_count();
  // The next block would start at 0x40003000, and adding 0xC0000000 gives 0x100003000, which does
  // not fit in 32 bits.
  EXPECT_EQ(arena.alloc(mem, 0xC0000000u).error(), EngineError::address_overflow());
  EXPECT_EQ(mem.region_count(), regions);
}

TEST(StartupRandom, PermutationBeginsAndEndsAsTheGameDoes) {
  const mb::Permutation p = mb::random_permutation();
  EXPECT_EQ(p.bytes[0], 0xC6);
  EXPECT_EQ(p.bytes[1], 0x7E);
  EXPECT_EQ(p.bytes[2], 0x81);
  EXPECT_EQ(p.bytes[3], 0x6B);
  EXPECT_EQ(p.state, 0xDD5ED701u);
  // A repeated byte value would mean that it is no permutation. The index is a u8, so it stays
  // within the 256 flags.
  bool seen[256] = {};
  for (const u8 b : p.bytes) {
    EXPECT_FALSE(seen[b]);
    seen[b] = true;
  }
}

TEST(StartupRandom, PrepareLoadFrameDrawsTheRaindrops) {
  ov_core::memory::MemoriaJogo mem = ov_test::image_with({{0x400000, 0x200000}});
  ASSERT_TRUE(mem.set_u32(mb::kRandomSeed, 2).has_value());
  // This word and the byte below start as 7 so that their being cleared by the call can be seen.
  ASSERT_TRUE(mem.set_u32(0x4E061C, 7).has_value());
  ASSERT_TRUE(mem.set_u8(0x496FD8, 7).has_value());
  ASSERT_TRUE(mb::prepare_load_frame(mem).has_value());
  // Replays the generator from the same seed. Each of the 120 records is 6 bytes and takes three
  // draws in a fixed order: a word modulo 510, a word modulo 446, then the low two bits for a
  // byte. Swapping two draws would change the values from there on.
  u32 s = 2;
  for (u32 i = 0; i < 120; ++i) {
    s = mb::random_step(s);
    EXPECT_EQ(mem.u16(0x4E1DA0 + 6 * i).value(), s % 510) << i;
    s = mb::random_step(s);
    EXPECT_EQ(mem.u16(0x4E1DA2 + 6 * i).value(), s % 446) << i;
    s = mb::random_step(s);
    EXPECT_EQ(mem.u8(0x4E1DA4 + 6 * i).value(), s & 3) << i;
  }
  // The seed written back is the state after all 360 draws, so later random numbers continue from
  // there.
  EXPECT_EQ(mem.u32(mb::kRandomSeed).value(), s);
  EXPECT_EQ(mem.u8(0x496D2C).value(), 1);
  EXPECT_EQ(mem.u8(0x497285).value(), 1);
  EXPECT_EQ(mem.u8(0x496FD8).value(), 0);
  EXPECT_EQ(mem.u32(0x4E061C).value(), 0u);
}

}  // namespace
