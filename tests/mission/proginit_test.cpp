// Start-up: the legacy image from the executable, the start-up heap, the
// random permutation, and ProgInit on the synthetic CD.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/session_addresses.hpp"
#include "data/text.hpp"
#include "mission/mission_boot.hpp"
#include "mission/mission_entry.hpp"
#include "services/events_host.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"
#include "testkit/legacy_files.hpp"
#include "testkit/pe_image.hpp"
#include "testkit/synthetic_cd.hpp"
#include "util/sha256.hpp"

namespace proginit_test {

namespace {

namespace mb = ov_core::mission_boot;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u32;
using ov_core::u8;
using ov_test::PeImage;

// A small executable: one section at 0x401000 with a few bytes planted.
PeImage small_exe() {
  // The section's address is relative to the image base: 0x400000 + 0x1000 gives 0x401000.
  PeImage pe({{".data", 0x1000, 0x1000, true}});
  pe.u32(0x401000, 0xDEADBEEF).string(0x401100, "Ostvar");
  return pe;
}

void put32(Bytes& b, std::size_t at, u32 v) { ov_core::le::put_u32(b.data() + at, v); }
void put16(Bytes& b, std::size_t at, ov_core::u16 v) { ov_core::le::put_u16(b.data() + at, v); }
// The first n bytes; n must not exceed the size of b.
Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// File offset of the PE signature. The cases below count from it: machine at 4, number of sections
// at 6, size of the optional header at 20, image base at 52.
constexpr u32 e = PeImage::kPeOffset;
// File offset of the first section header. Headers are 40 bytes long, with the virtual size at 8,
// the address at 12, the raw size at 16 and the raw offset at 20.
const u32 kHeader0 = PeImage::section_header(0);

TEST(LegacyImage, LoadsSectionsAtTheirLegacyAddresses) {
  PeImage pe = small_exe();
  const Bytes file = pe.build();
  auto mem = mb::image(file);
  ASSERT_TRUE(mem.has_value()) << mem.error().display();
  EXPECT_EQ(mem->region_count(), 1u);
  // One region of 2 MiB covers 0x400000 to 0x5FFFFF, whatever the sections fill; the rest reads as
  // zero.
  EXPECT_EQ(mem->region_length(0x400000), std::optional<std::size_t>(0x200000));
  EXPECT_EQ(mem->u32(0x401000).value(), 0xDEADBEEFu);
  // The six letters take 0x401100 to 0x401105, so this is the terminating zero.
  EXPECT_EQ(mem->u8(0x401106).value(), 0);
  EXPECT_EQ(mem->u8(0x401105).value(), 'r');
  EXPECT_EQ(mem->u8(0x400000).value(), 0) << "headers are not loaded";
  EXPECT_EQ(mem->u8(0x5FFFFF).value(), 0);
}

TEST(LegacyImage, VirtualSizeIsIgnoredAndLaterSectionsOverwrite) {
  PeImage pe({{".a", 0x1000, 0x1000, true}, {".b", 0x1800, 0x1000, true}});
  // The 3 is planted at the start of .b as first laid out. It moves with the section when the
  // header is changed below.
  pe.u8(0x401000, 1).u8(0x4011FF, 2).u8(0x401800, 3);
  Bytes file = pe.build();
  // Section .a claims 0x1000 bytes of raw data but the file gives 0x200: cut
  // the virtual size down and let .b overlap .a's second half.
  put32(file, kHeader0 + 8, 0x10);  // virtual size smaller than the raw data
  // Moves .b from 0x1800 to 0x1100, so its first byte now lands at 0x401100, inside .a.
  put32(file, PeImage::section_header(1) + 12, 0x1100);
  auto mem = mb::image(file);
  ASSERT_TRUE(mem.has_value()) << mem.error().display();
  EXPECT_EQ(mem->u8(0x401000).value(), 1);
  EXPECT_EQ(mem->u8(0x401100).value(), 3) << "the later section wins";
  // This byte was planted as 2 in .a, so a zero shows that the whole of .b was copied over it and
  // not just its non-zero bytes.
  EXPECT_EQ(mem->u8(0x4011FF).value(), 0) << "overwritten by .b's zeros";
}

struct BadExe {
  std::string what;
  // Receives its own copy of the good file, so one case cannot spoil the next.
  std::function<Bytes(Bytes)> make;
  EngineError error;
};

TEST(LegacyImage, EveryMalformedExecutableGetsItsError) {
  // These three errors share an address and differ only in their text, which tells which check
  // refused the file.
  const EngineError mz = EngineError::unported_callee("startup MZ image", 0x400000);
  const EngineError pe_image = EngineError::unported_callee("startup PE image", 0x400000);
  const EngineError pe_base = EngineError::unported_callee("startup PE base", 0x400000);
  // incomplete_field names the offset where the field begins, not the first missing byte. Files of
  // 40 and of 63 bytes both give 0x3C, since the dword there needs bytes 0x3C to 0x3F.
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
         // With 66 bytes and a PE offset of 64, only two of the four signature bytes are present,
         // and the error names 64.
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
         // Leaves two bytes of the second header's address field, which starts at 12. The error
         // names that field, which shows that the empty first section was passed over.
         return cut(b, kHeader0 + 40 + 14);
       },
       EngineError::incomplete_field(kHeader0 + 40 + 12)},
      {"raw size cut off", [](Bytes b) { return cut(b, kHeader0 + 18); }, EngineError::incomplete_field(kHeader0 + 16)},
      {"raw offset cut off", [](Bytes b) { return cut(b, kHeader0 + 22); },
       EngineError::incomplete_field(kHeader0 + 20)},
      {"raw data beyond the file", [](Bytes b) { return cut(b, b.size() - 1); }, EngineError::incomplete_field(0x200)},
      {"raw offset near 2^32",
       [](Bytes b) {
         // The raw data is longer than 0x100 bytes, as the text sits at 0x100 within it, so its
         // end passes 2^32. A sum kept in 32 bits would wrap to a small offset that looks as if it
         // were inside the file.
         put32(b, kHeader0 + 20, 0xFFFFFF00);
         return b;
       },
       EngineError::incomplete_field(0xFFFFFF00)},
      {"section ends beyond 2 MiB",
       [](Bytes b) {
         // Only 0x100 bytes of the 2 MiB remain after 0x1FFF00, and the section's data is longer
         // than that.
         put32(b, kHeader0 + 12, 0x1FFF00);
         return b;
       },
       EngineError::address_overflow()},
      {"section end wraps past 2^32",
       [](Bytes b) {
         // Here the end passes 2^32 as well, so a 32-bit sum would fall back below the 2 MiB limit
         // and be let through.
         put32(b, kHeader0 + 12, 0xFFFFFF00);
         return b;
       },
       EngineError::address_overflow()},
  };
  const Bytes good = small_exe().build();
  // The unbroken file must load, or the refusals below would prove nothing about the single change
  // each case makes.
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
  // A raw offset of 0 would otherwise point at the file's own header and copy it to 0x401000.
  put32(no_offset, kHeader0 + 20, 0);
  for (const Bytes& b : {no_size, no_offset}) {
    auto mem = mb::image(b);
    ASSERT_TRUE(mem.has_value()) << mem.error().display();
    // The section's dword was 0xDEADBEEF in the file. Zero shows that nothing was copied, while
    // the region itself still exists.
    EXPECT_EQ(mem->u32(0x401000).value(), 0u);
  }
}

TEST(LegacyImage, DwordReadsLittleEndianOrNamesTheMissingOffset) {
  const Bytes b = {1, 2, 3, 4, 5};
  EXPECT_EQ(mb::dword(b, 0).value(), 0x04030201u);
  EXPECT_EQ(mb::dword(b, 1).value(), 0x05040302u);
  // Five bytes hold a whole dword at offsets 0 and 1 only. The error carries the offset asked for,
  // even when it lies past the end as 9 does.
  EXPECT_EQ(mb::dword(b, 2).error(), EngineError::incomplete_field(2));
  EXPECT_EQ(mb::dword(b, 9).error(), EngineError::incomplete_field(9));
}

TEST(StartupHeap, BlocksOnFourKibibyteBoundariesFilledWithTheFillByte) {
  // The legacy region must exist first, because slot() below writes a pointer into it.
  ov_core::memory::MemoriaJogo mem = ov_test::image_with({{0x400000, 0x200000}});
  mb::Arena arena(0xCD);
  EXPECT_EQ(arena.alloc(mem, 768).value(), 0x40000000u);
  // slot() allocates and also stores the block's address in the dword at 0x4E24B4, read back below
  // as the shade table. A length of exactly 0x1000 takes one step, so the next block starts at
  // 0x40002000.
  EXPECT_EQ(arena.slot(mem, 0x4E24B4, 0x1000).value(), 0x40001000u);
  EXPECT_EQ(arena.alloc(mem, 1).value(), 0x40002000u);
  EXPECT_EQ(arena.next(), 0x40003000u);
  EXPECT_EQ(mem.u32(ov_core::memory_map::kShadeTable).value(), 0x40001000u);
  // The region keeps the length asked for; only the start of the next block is rounded up.
  EXPECT_EQ(mem.region_length(0x40000000), std::optional<std::size_t>(768));
  EXPECT_EQ(mem.read_copy(0x40000000, 768).value(), Bytes(768, 0xCD));
  EXPECT_EQ(arena.alloc(mem, 0).error(), EngineError::empty_region());
  // A block that would pass 2^32 is refused before anything is declared.
  const std::size_t regions = mem.region_count();
  // The next block would start at 0x40003000, and adding 0xC0000000 gives 0x100003000, which is
  // past 2^32.
  EXPECT_EQ(arena.alloc(mem, 0xC0000000u).error(), EngineError::address_overflow());
  EXPECT_EQ(mem.region_count(), regions);
}

TEST(StartupRandom, PermutationBeginsAndEndsAsTheGameDoes) {
  const mb::Permutation p = mb::random_permutation();
  EXPECT_EQ(p.bytes[0], 0xC6);
  EXPECT_EQ(p.bytes[1], 0x7E);
  EXPECT_EQ(p.bytes[2], 0x81);
  EXPECT_EQ(p.bytes[3], 0x6B);
  // The generator's state after the shuffle. ProgInit must leave the same value in the thread
  // data, as a later test checks.
  EXPECT_EQ(p.state, 0xDD5ED701u);
  // Marks the values met so far, so a byte that occurs twice fails.
  bool seen[256] = {};
  for (const u8 b : p.bytes) {
    EXPECT_FALSE(seen[b]);
    seen[b] = true;
  }
}

TEST(StartupRandom, PrepareLoadFrameDrawsTheRaindrops) {
  ov_core::memory::MemoriaJogo mem = ov_test::image_with({{0x400000, 0x200000}});
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kRandomSeed, 2).has_value());
  // This counter and the market flag start at 7 so that their clearing can be seen.
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kTicksSinceEnd, 7).has_value());
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kMarketScreenOpen, 7).has_value());
  ASSERT_TRUE(mb::prepare_load_frame(mem).has_value());
  // Replays the generator beside the image. Each of the 120 drops takes three draws in a fixed
  // order, for the words at 0 and 2 and the byte at 4 of a 6-byte entry, so one draw missing or
  // out of order would upset the values after it.
  u32 s = 2;
  for (u32 i = 0; i < 120; ++i) {
    s = mb::random_step(s);
    EXPECT_EQ(mem.u16(ov_core::memory_map::kRaindrops + 6 * i).value(), s % 510) << i;
    s = mb::random_step(s);
    EXPECT_EQ(mem.u16(0x4E1DA2 + 6 * i).value(), s % 446) << i;
    s = mb::random_step(s);
    EXPECT_EQ(mem.u8(0x4E1DA4 + 6 * i).value(), s & 3) << i;
  }
  // The seed left in memory is the state after all 360 draws, ready for the next user.
  EXPECT_EQ(mem.u32(ov_core::memory_map::kRandomSeed).value(), s);
  EXPECT_EQ(mem.u8(ov_core::memory_map::kRainFlag).value(), 1);
  EXPECT_EQ(mem.u8(ov_core::memory_map::kMinimapShown).value(), 1);
  EXPECT_EQ(mem.u8(ov_core::memory_map::kMarketScreenOpen).value(), 0);
  EXPECT_EQ(mem.u32(ov_core::memory_map::kTicksSinceEnd).value(), 0u);
}

// --- ProgInit on the synthetic CD ------------------------------------------------

using ov_core::memory::MemoriaJogo;

const ov_test::SyntheticCd& cd() {
  static const ov_test::SyntheticCd c = ov_test::synthetic_cd();
  return c;
}

MemoriaJogo boot(const mb::BootSettings& settings = {}) {
  auto mem = mb::prog_init(cd().files(), settings);
  // A failed start is reported here and gives an empty image, since ASSERT_ cannot be used in a
  // function that returns a value.
  if (!mem) ADD_FAILURE() << mem.error().display();
  return mem ? std::move(*mem) : MemoriaJogo();
}

std::string digest(const MemoriaJogo& mem) {
  ov_core::sha256::Hasher h;
  for (const auto& [base, bytes] : mem.blocks()) {
    // Base and length go into the hash before the bytes, so the same bytes split into other
    // blocks, or placed elsewhere, give another digest.
    Bytes head;
    ov_core::le::append_u32(head, base);
    ov_core::le::append_u32(head, static_cast<u32>(bytes.size()));
    h.update(head);
    h.update(bytes);
  }
  return ov_core::sha256::hex(h.finish());
}

// The executable's planted values and its type texts share one address space. This catches a value
// placed on top of a text or of its terminating zero.
TEST(SyntheticCd, PlantedValuesLeaveTheTypeTextsIntact) {
  const ov_test::TypeTableTexts texts = ov_test::TypeTableTexts::standard();
  const PeImage pe = ov_test::synthetic_executable(texts);
  for (const auto& [address, text] : ov_test::type_text_addresses(texts)) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      ASSERT_EQ(pe.at(address + static_cast<u32>(i)), static_cast<u8>(text[i])) << text;
    }
    EXPECT_EQ(pe.at(address + static_cast<u32>(text.size())), 0) << text;
  }
}

TEST(ProgInit, DeclaresTheStartupBlocksAtTheirFixedAddresses) {
  const MemoriaJogo mem = boot();
  // (pointer slot, block address, length) of the blocks with a pointer slot.
  struct Block {
    // The dword at slot must hold address, and a region of exactly length bytes must begin there.
    u32 slot, address, length;
  };
  // The addresses follow from the order of allocation, as each block moves the next one up by its
  // length rounded to 0x1000. A block added, dropped or resized past a boundary shifts those after
  // it.
  std::vector<Block> blocks = {{0x4E24B0, 0x40000000, 768}, {0x4E24B4, 0x40001000, 256}};
  const u32 tables[9] = {0x4E24B8, 0x4E24BC, 0x4E24C0, 0x4E24C4, 0x4E24C8, 0x4E24CC, 0x4E24D0, 0x4E24D4, 0x4E24D8};
  for (u32 i = 0; i < 9; ++i) blocks.push_back({tables[i], 0x40002000 + 0x1000 * i, 256});
  // 800 unit records of 276 bytes. 220800 is 0x35E80, rounded up to 0x36000, so the next block
  // starts at 0x40041000.
  blocks.push_back({0x4E19A0, 0x4000B000, 220800});
  // 27 pointers of 4 bytes, one for each damage list checked below.
  blocks.push_back({0x4E199C, 0x40041000, 108});
  // 800 pointers. The 800 route buffers they name come straight after, from 0x40043000 to
  // 0x40363000, where the damage lists begin.
  blocks.push_back({0x4E1924, 0x40042000, 3200});
  blocks.push_back({0x4E19B8, 0x4037E000, 16});
  blocks.push_back({0x507D74, 0x40383000, 65536});
  blocks.push_back({0x507D70, 0x40393000, 131072});
  blocks.push_back({0x507DA8, 0x403B3000, 65536});
  blocks.push_back({0x507DAC, 0x403C3000, 65536});
  blocks.push_back({0x507DB0, 0x403D3000, 702});
  // Listed in order of allocation, which is not the order of the slots' addresses; the index gives
  // the block's address.
  const u32 sight[12] = {0x507D98, 0x507D88, 0x507D78, 0x507D9C, 0x507D8C, 0x507D7C,
                         0x507DA0, 0x507D90, 0x507D80, 0x507DA4, 0x507D94, 0x507D84};
  for (u32 i = 0; i < 12; ++i) blocks.push_back({sight[i], 0x403D4000 + 0x10000 * i, 65536});
  blocks.push_back({0x5080A8, 0x40494000, 100});
  blocks.push_back({0x5080AC, 0x40495000, 100});
  blocks.push_back({0x507D5C, 0x40496000, 128 * 128});
  blocks.push_back({0x507D60, 0x4049A000, 128 * 128});
  blocks.push_back({0x507D64, 0x4049E000, 128 * 128});
  blocks.push_back({0x4E0F38, 0x404A2000, 131072});
  blocks.push_back({0x4E156C, 0x404C2000, 65536});
  blocks.push_back({0x5080F0, 0x404D2000, 5600});
  ASSERT_EQ(blocks.size(), 40u);  // the 43 blocks less the three kinds reached through tables
  for (const Block& b : blocks) {
    EXPECT_EQ(mem.u32(b.slot).value(), b.address) << std::hex << b.slot;
    EXPECT_EQ(mem.region_length(b.address), std::optional<std::size_t>(b.length)) << std::hex << b.slot;
  }
  // Route buffers, damage lists and bag blocks through their tables.
  for (u32 i = 0; i < 800; ++i) {
    ASSERT_EQ(mem.u32(0x40042000 + 4 * i).value(), 0x40043000 + 0x1000 * i);
    ASSERT_EQ(mem.region_length(0x40043000 + 0x1000 * i), std::optional<std::size_t>(512));
  }
  for (u32 k = 0; k < 27; ++k) {
    EXPECT_EQ(mem.u32(0x40041000 + 4 * k).value(), 0x40363000 + 0x1000 * k);
    EXPECT_EQ(mem.region_length(0x40363000 + 0x1000 * k), std::optional<std::size_t>(27));
  }
  for (u32 p = 0; p < 4; ++p) {
    EXPECT_EQ(mem.u32(0x4037E000 + 4 * p).value(), 0x4037F000 + 0x1000 * p);
    EXPECT_EQ(mem.region_length(0x4037F000 + 0x1000 * p), std::optional<std::size_t>(2704));
  }
  // Legacy image, thread data and the 871 heap blocks.
  EXPECT_EQ(mem.region_count(), 873u);
}

TEST(ProgInit, ThreadDataRandomSourcesAndFinalBytes) {
  const MemoriaJogo mem = boot({.ai_seed = 0xFFFFFFFF, .thread_word = 0x12345678, .fill_byte = 0});
  EXPECT_EQ(mem.region_length(0x3400000), std::optional<std::size_t>(228));
  EXPECT_EQ(mem.u32(ov_core::memory_map::kThreadDataPointer).value(), 0x3400000u);
  EXPECT_EQ(mem.u32(0x340000C).value(), 0xDD5ED701u);
  // This word lies at offset 218 of the thread data, which is not a multiple of four.
  EXPECT_EQ(mem.u32(0x34000DA).value(), 0x12345678u);
  Bytes thread = mem.read_copy(0x3400000, 228).value();
  // Blanks the two words already checked, at offsets 12 and 218, so that the remaining bytes can
  // be compared with zero in one step.
  std::fill(thread.begin() + 12, thread.begin() + 16, u8{0});
  std::fill(thread.begin() + 218, thread.begin() + 222, u8{0});
  EXPECT_EQ(thread, Bytes(228, 0)) << "the thread data is zero apart from its words";
  const Bytes permutation = mem.read_copy(0x4E1C18, 4).value();
  EXPECT_EQ(permutation, (Bytes{0xC6, 0x7E, 0x81, 0x6B}));
  EXPECT_EQ(mem.u8(ov_core::memory_map::kPermutationIndex).value(), 0);
  // The terrain step drew 65,536 times from seed 2.
  EXPECT_EQ(mem.read_copy(0x403C3000, 8).value(), (Bytes{2, 2, 3, 0, 1, 0, 0, 1}));
  EXPECT_EQ(mem.u32(ov_core::memory_map::kRandomSeed).value(), 0x489AB58Bu);
  // The seed is reduced before it is stored: 0xFFFFFFFF is twice 0x7FFFFFFF plus 1, so the image
  // holds 1.
  EXPECT_EQ(mem.u32(ov_core::memory_map::kAiSeed).value(), 0xFFFFFFFFu % 0x7FFFFFFFu);
  // Obstacles, minimap colours, palette, final bytes.
  EXPECT_EQ(mem.read_copy(0x403D3000, 702).value(), cd().tableau_col);
  EXPECT_EQ(mem.read_copy(0x509694, 702).value(), cd().couleur_map);
  // Colours start at byte 9 of the PIE file, so byte 12 there is byte 3 of the palette. Each value
  // is shifted left by two and cut to a byte.
  EXPECT_EQ(mem.u8(0x40000000 + 3).value(), static_cast<u8>(cd().platgame_pie[12] << 2));
  EXPECT_EQ(mem.read_copy(0x40496000, 128 * 128).value(), Bytes(128 * 128, 2));
  EXPECT_EQ(mem.u8(ov_core::memory_map::kViewMargin).value(), 0);
  // ProgInit leaves mode 1; the full startup goes on to set 0, as a later test checks.
  EXPECT_EQ(mem.u8(ov_core::memory_map::kGameMode).value(), 1);
  EXPECT_EQ(mem.u8(0x40494000 + 21).value(), 2) << "player 1 is a computer player";
}

TEST(ProgInit, SameInputsSameImageAndTheFillByteShows) {
  const MemoriaJogo a = boot();
  const MemoriaJogo b = boot();
  EXPECT_TRUE(a == b);
  EXPECT_EQ(digest(a), digest(b));

  const MemoriaJogo filled = boot({.ai_seed = 0, .thread_word = 0, .fill_byte = 0xCD});
  EXPECT_NE(digest(filled), digest(a));
  EXPECT_EQ(filled.read_copy(0x40043000, 512).value(), Bytes(512, 0xCD)) << "route buffers keep the fill";
  for (u32 i = 0; i < 800; ++i) {
    const u32 unit = 0x4000B000 + 276 * i;
    // With a fill of 0xCD, a zero here can only have been written by the start-up. A fill of 0
    // would hide a slot that was missed.
    ASSERT_EQ(filled.u8(unit + ov_core::unit::kState.offset).value(), 0) << "unit slot " << i << " emptied";
    ASSERT_EQ(filled.u16(unit + ov_core::unit::kHitPoints.offset).value(), 0);
    ASSERT_EQ(filled.u8(unit + ov_core::unit::kExperience.offset).value(), 0);
    ASSERT_EQ(filled.u16(unit + ov_core::unit::kBag.offset + ov_core::bag::kCount.offset).value(), 0);
  }
  EXPECT_EQ(filled.u8(0x4000B000 + 3).value(), 0xCD) << "other unit bytes keep the fill";
  // The same byte is zero in the default image, so the start-up itself does not write 0xCD there.
  EXPECT_EQ(a.u8(0x4000B000 + 3).value(), 0);

  // Each of these two runs sets a single value to 1, so both the thread word and the AI seed are
  // seen to reach the image.
  EXPECT_NE(digest(boot({.ai_seed = 0, .thread_word = 1, .fill_byte = 0})), digest(a));
  EXPECT_NE(digest(boot({.ai_seed = 1, .thread_word = 0, .fill_byte = 0})), digest(a));
}

TEST(ProgInit, BindHostAndStartupFollowIt) {
  MemoriaJogo mem = boot({.ai_seed = 0, .thread_word = 0, .fill_byte = 0xCD});
  ASSERT_TRUE(ov_core::mission_entry::bind_host(mem, 0xCD).has_value());
  for (u32 k = 0; k < 5; ++k) {
    // The host's five order blocks lie 0x1000 apart from 0x7000000, outside the start-up heap, and
    // take the fill byte passed to bind_host.
    EXPECT_EQ(mem.u32(ov_core::memory_map::kOrderSlots + 4 * k).value(), 0x7000000 + 0x1000 * k);
    EXPECT_EQ(mem.read_copy(0x7000000 + 0x1000 * k, 16).value(), Bytes(16, 0xCD));
  }
  // The 873 regions of ProgInit and the five bound here.
  EXPECT_EQ(mem.region_count(), 878u);

  auto started = mb::startup(cd().files(), {});
  ASSERT_TRUE(started.has_value()) << started.error().display();
  EXPECT_EQ(started->u8(ov_core::memory_map::kGameMode).value(), 0);
  EXPECT_EQ(started->u8(ov_common::session_addresses::kStageNumber).value(), 1);
  for (u32 i = 0; i < 20; ++i) EXPECT_EQ(started->u16(ov_core::memory_map::kBestUnits + 2 * i).value(), 0x00FF);
  EXPECT_EQ(started->u8(ov_core::memory_map::kRainFlag).value(), 1);
  // The first raindrop comes from the very next draw after the seed ProgInit leaves, so nothing
  // may draw from this generator between the two steps.
  EXPECT_EQ(started->u16(ov_core::memory_map::kRaindrops).value(), mb::random_step(0x489AB58B) % 510);
  // The synthetic message file loads into the started image.
  EXPECT_TRUE(ov_core::text::init_langue(*started, cd().textes, 0).has_value());
}

TEST(ProgInit, EventsInputIsValidatedThenBound) {
  // The directory is given as plain bytes, without a backslash or a zero at the end. The refused
  // input below ends in a backslash.
  const ov_core::events_host::Input events{Bytes{'C', ':', '\\', 'O', 'S', 'T', 'V', 'A', 'R'},
                                           Bytes{'[', 'E', ']', '\n'}};
  auto mem = mb::prog_init_with_events(cd().files(), {}, events);
  ASSERT_TRUE(mem.has_value()) << mem.error().display();
  // The text is 4 bytes long and its region 8, four more than the text itself.
  EXPECT_EQ(mem->region_length(0x6200000), std::optional<std::size_t>(8));
  EXPECT_TRUE(events.verify(*mem).has_value());
  // The 873 regions of ProgInit and the one for the events.
  EXPECT_EQ(mem->region_count(), 874u);

  const ov_core::events_host::Input bad{Bytes{'C', ':', '\\'}, Bytes{'x'}};
  ov_test::SyntheticCd broken = cd();
  broken.exe.clear();  // validation comes before anything else
  // An empty executable would give incomplete_field(0), so getting the directory error instead
  // shows which check runs first.
  EXPECT_EQ(mb::prog_init_with_events(broken.files(), {}, bad).error(),
            EngineError::unported_callee("EVENTS host logical directory domain", 0x469A68));
  EXPECT_EQ(mb::startup_with_events(broken.files(), {}, bad).error(),
            EngineError::unported_callee("EVENTS host logical directory domain", 0x469A68));
  // prog_init_inner does not validate: the binding's own check still refuses.
  EXPECT_EQ(mb::prog_init_inner(cd().files(), {}, &bad).error(),
            EngineError::unported_callee("EVENTS host logical directory domain", 0x469A68));
}

Bytes replace_text(const Bytes& in, const std::string& from, const std::string& to) {
  std::string s(in.begin(), in.end());
  const std::size_t at = s.find(from);
  // A text that is not found fails the test. Otherwise the case would go on with an intact file
  // and its result would mislead.
  if (at == std::string::npos) {
    ADD_FAILURE() << from;
  } else {
    s.replace(at, from.size(), to);
  }
  return Bytes(s.begin(), s.end());
}

TEST(ProgInit, EveryBadFileGetsItsError) {
  struct Case {
    std::string what;
    // Edits a private copy of the CD in place, leaving the shared one whole for the next case.
    std::function<void(ov_test::SyntheticCd&)> change;
    EngineError error;
  };
  // A missing damage list is named by its block's address. Unit type 0 has the first, 0x40363000,
  // and MINE the last of the 27: 0x40363000 + 26 * 0x1000 = 0x4037D000. The 776-byte PIE is one
  // byte short, as 256 colours of 3 bytes from byte 9 on need 777.
  const Case cases[] = {
      {"empty executable", [](ov_test::SyntheticCd& c) { c.exe.clear(); }, EngineError::incomplete_field(0)},
      {"executable for another machine", [](ov_test::SyntheticCd& c) { put16(c.exe, PeImage::kMachineField, 0x8664); },
       EngineError::unported_callee("startup PE image", 0x400000)},
      {"no MINE damage list", [](ov_test::SyntheticCd& c) { c.ini = replace_text(c.ini, "[MINE]", "[MINA]"); },
       EngineError::incomplete_field(0x4037D000)},
      {"unit type 0 without damage list",
       [](ov_test::SyntheticCd& c) { c.ini = replace_text(c.ini, "[UNIDADE00]", "[UNIDADE99]"); },
       EngineError::incomplete_field(0x40363000)},
      {"damage list of 26 items",
       [](ov_test::SyntheticCd& c) { c.ini = replace_text(c.ini, "DEGAT=22,25,28,", "DEGAT=25,28,"); },
       EngineError::unported_callee("startup truncated DEGAT list", 0x48C41C)},
      {"rule file without signature", [](ov_test::SyntheticCd& c) { c.rul[0] = 'X'; },
       EngineError::unported_callee("iaProbLoadBinaryRules signature", 0x47E47B)},
      {"empty rule file", [](ov_test::SyntheticCd& c) { c.rul.clear(); }, EngineError::incomplete_field(0)},
      {"symbol file without _debugGetPC",
       [](ov_test::SyntheticCd& c) { c.sbl = ov_test::SymbolFile().symbol("_outro", 1).bytes(); },
       EngineError::incomplete_field(0x48D74B)},
      {"obstacle table of 701 bytes", [](ov_test::SyntheticCd& c) { c.tableau_col.resize(701); },
       EngineError::unported_callee("TerrainLoadObstacle asset", 0x475302)},
      {"PIE of 776 bytes", [](ov_test::SyntheticCd& c) { c.platgame_pie.resize(776); },
       EngineError::incomplete_field(9)},
      {"PIE with 16 colours",
       [](ov_test::SyntheticCd& c) {
         // Bytes 7 and 8 hold the number of colours, low byte first, so this makes it 16.
         c.platgame_pie[7] = 16;
         c.platgame_pie[8] = 0;
       },
       EngineError::unported_callee("LoadPalette PIE", 0x4798E9)},
      {"empty PIE", [](ov_test::SyntheticCd& c) { c.platgame_pie.clear(); }, EngineError::incomplete_field(0)},
      {"minimap of width 0",
       [](ov_test::SyntheticCd& c) {
         // The width is planted in the executable, so the file has to be built anew. The error is
         // the one the start-up heap gives for a block of zero bytes.
         c.exe = ov_test::synthetic_executable().u16(ov_core::memory_map::kMinimapWidth, 0).build();
       },
       EngineError::empty_region()},
  };
  for (const Case& c : cases) {
    ov_test::SyntheticCd broken = cd();
    c.change(broken);
    const auto r = mb::prog_init(broken.files(), {});
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": got " << r.error().display();
  }
}

TEST(ProgInit, ShortMinimapColoursAreWrittenAsGiven) {
  // No bytes, too few and too many. Unlike the obstacle table, which is refused at 701 bytes, this
  // file may have another length.
  for (const std::size_t length : {std::size_t{0}, std::size_t{10}, std::size_t{900}}) {
    ov_test::SyntheticCd c = cd();
    c.couleur_map.assign(length, 0xAA);
    auto mem = mb::prog_init(c.files(), {});
    ASSERT_TRUE(mem.has_value()) << mem.error().display();
    // At most 702 bytes are taken: 10 stay 10, and 900 are cut to 702.
    const std::size_t written = std::min<std::size_t>(length, 702);
    EXPECT_EQ(mem->read_copy(0x509694, written).value(), Bytes(written, 0xAA));
    if (written < 702) {
      // The byte just after the last one written must still be zero, so a short file is neither
      // padded nor read past its end.
      EXPECT_EQ(mem->u8(ov_core::memory_map::kTileColours + static_cast<u32>(written)).value(), 0);
    }
  }
}

}  // namespace

}  // namespace proginit_test
