/*
 * Loads binary rule files together with their symbol files into a memory image and checks the
 * records, the entry table and the errors. An operation with its top bit set is an offset into the
 * rule file's names block; the loader looks that name up among the symbols and replaces the offset
 * with an address. Addresses are computed relative to the symbol _debugGetPC, so the symbol file
 * must contain it even when no rule uses a name. The fixture builders make valid files, which the
 * error cases then cut or patch.
 */
#include "data/rule_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/memory_map.hpp"
#include "support/fixture.hpp"
#include "testkit/legacy_files.hpp"

namespace rules_test {

namespace {

namespace rf = ov_core::rule_file;
using ov_core::Bytes;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_test::RuleFile;
using ov_test::SymbolFile;

// The rule area of the legacy image: the count word, the records and the entry table.
ov_core::memory::MemoriaJogo rules_image() { return ov_test::image_with({{0x514900, 0x51A7A0 - 0x514900}}); }

// The operation is the first of a record's five words. The result is dereferenced unchecked, so
// the rule must lie inside the area.
u32 operation(const ov_core::memory::MemoriaJogo& image, u32 rule) {
  return *image.u32(ov_core::memory_map::kRuleRecords + 20 * rule);
}

// Overwrites in place and does not grow the file, so offset plus the number of new bytes must stay
// within it.
Bytes patched(Bytes file, std::size_t offset, std::vector<u8> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) file[offset + i] = bytes[i];
  return file;
}

// Symbol files are stored with each byte complemented, so hand-written plain bytes pass through
// here before they are loaded.
Bytes inverted(Bytes plain) {
  for (u8& b : plain) b = static_cast<u8>(~b);
  return plain;
}

// Meant for shortening: a length above the current size would add zero bytes.
Bytes cut(Bytes file, std::size_t length) {
  file.resize(length);
  return file;
}

TEST(AiRules, FourRulesNeedNoRelocationButStillTheBaseSymbol) {
  RuleFile rul;
  rul.rules[0] = {0x80000005, 1, 2, 3, 4};  // rules 0 to 3 are copied, never relocated
  rul.entries({0, 3});
  auto image = rules_image();
  // A value other than the expected 0 is put there first, to prove that the loader writes the
  // count even when it is zero.
  ASSERT_TRUE(image.set_u32(ov_core::memory_map::kRuleCountAfterMarks, 0xDEAD));
  ASSERT_TRUE(rf::load(image, rul.bytes(), ov_test::standard_symbols().bytes()));
  EXPECT_EQ(*image.u32(ov_core::memory_map::kRuleCountAfterMarks), 0u);
  EXPECT_EQ(operation(image, 0), 0x80000005u);
  EXPECT_EQ(*image.u32(ov_core::memory_map::kRuleRecords + 16), 4u);
  EXPECT_EQ(*image.u16(ov_core::memory_map::kRuleEntryTable + 2), 3u);

  // No rule here needs a name, yet the missing _debugGetPC is still an error.
  SymbolFile no_base;
  no_base.symbol("B_Other", 1);
  auto image2 = rules_image();
  EXPECT_EQ(rf::load(image2, rul.bytes(), no_base.bytes()).error(), EngineError::incomplete_field(0x48D74B));
}

TEST(AiRules, NamedOperationsAreRelocatedAgainstTheBaseSymbol) {
  RuleFile rul;
  const u16 named = rul.add_named("B_Target", 7, 8, 9, 10);
  // NULL resolves to operation 0 without an entry in the symbol file.
  const u16 null = rul.add_named("NULL");
  const u16 plain = rul.add(ov_test::Rule{0x0047F31C, 0, 0, 0, 0});
  const u16 again = rul.add_named("B_Target");
  SymbolFile sbl;
  sbl.symbol("_debugGetPC", 0x1000).symbol("B_Target", 0x1010);
  auto image = rules_image();
  ASSERT_TRUE(rf::load(image, rul.bytes(), sbl.bytes()));
  EXPECT_EQ(*image.u32(ov_core::memory_map::kRuleCountAfterMarks), 4u);
  // The address is 0x48FF7F plus the distance from the base symbol: 0x1010 - 0x1000 is 0x10, which
  // gives 0x48FF8F.
  EXPECT_EQ(operation(image, named), 0x48FF8Fu);
  EXPECT_EQ(*image.u32(ov_core::memory_map::kRuleRecords + 20u * named + 4u),
            7u);  // the other words are copied as they are
  EXPECT_EQ(operation(image, null), 0u);
  EXPECT_EQ(operation(image, plain), 0x47F31Cu);
  EXPECT_EQ(operation(image, again), 0x48FF8Fu);
}

TEST(AiRules, RelocationWrapsAndLaterSymbolsWin) {
  RuleFile rul;
  const u16 r = rul.add_named("B_Low");
  SymbolFile sbl;
  // B_Low appears twice and the last value counts: 0x90000001 is 1 above the base, so the
  // operation becomes 0x48FF80.
  sbl.symbol("_debugGetPC", 0x90000000).symbol("B_Low", 5).symbol("B_Low", 0x90000001);
  auto image = rules_image();
  ASSERT_TRUE(rf::load(image, rul.bytes(), sbl.bytes()));
  EXPECT_EQ(operation(image, r), 0x48FF80u);

  SymbolFile wrap;
  // Here the symbol lies below the base. The difference wraps modulo 2^32 and the result is
  // 0x7048FF84.
  wrap.symbol("_debugGetPC", 0x90000000).symbol("B_Low", 5);
  auto image2 = rules_image();
  ASSERT_TRUE(rf::load(image2, rul.bytes(), wrap.bytes()));
  EXPECT_EQ(operation(image2, r), 0x48FF7Fu - 0x90000000u + 5u);
}

TEST(AiRules, StandardSymbolsReachTheInlineOperations) {
  auto image = rules_image();
  ASSERT_TRUE(rf::load(image, ov_test::live_rules().bytes(), ov_test::standard_symbols().bytes()));
  EXPECT_EQ(operation(image, 4), 0x47F31Cu);
  // Entry 21 leads to rule 4, the first one after the fixed rules.
  EXPECT_EQ(*image.u16(ov_core::memory_map::kRuleEntryTable + 2 * 21), 4u);
}

// A case carries both files, because either can be the faulty one.
struct ErrorCase {
  const char* name;
  Bytes rul;
  Bytes sbl;
  EngineError error;
};

TEST(AiRules, MalformedFilesGiveTheirErrors) {
  const Bytes sbl = ov_test::standard_symbols().bytes();
  const Bytes four = RuleFile().bytes();  // n = 4, m = 0, no names: 96 bytes

  // Three entry words follow the 96 bytes, for 102 in total. Cutting at 100 splits the last word,
  // and the error names the start of the table, 96.
  RuleFile with_entries;
  with_entries.entries({1, 2, 3});
  RuleFile named;
  named.add_named("B_Missing");
  RuleFile with_name;
  with_name.add_named("B_Known");
  // symbol adds the blank that ends a name, while add writes the name as given. B_Known is
  // therefore present but does not match the lookup.
  SymbolFile only_bare;
  only_bare.symbol("_debugGetPC", 0x1000).add("B_Known", 0x2000);

  // A rule whose name offset lies past the names block, and one whose name
  // runs to the block's end without NUL.
  RuleFile past;
  // The low bits give the offset 50, while the block is three bytes long. Errors about names carry
  // this offset within the block, not one within the file.
  past.add(ov_test::Rule{0x80000000u + 50, 0, 0, 0, 0});
  past.names = ov_test::bytes_of("abc");
  RuleFile unterminated;
  unterminated.add(ov_test::Rule{0x80000001u, 0, 0, 0, 0});
  unterminated.names = ov_test::bytes_of("xNAME");

  const auto unported = [](const char* text, u32 address) { return EngineError::unported_callee(text, address); };
  const auto incomplete = [](u32 offset) { return EngineError::incomplete_field(offset); };

  // In the rule file the names size is at 8, the rule count at 12 and the entry count at 14; 0xB1,
  // 0x04 is 1201 in little-endian order. A names size of 0xFFFFFFFF added to 96 would wrap to 95
  // in 32 bits and seem to fit, so that case guards the bounds check.
  const ErrorCase cases[] = {
      {"empty file", {}, sbl, incomplete(0)},
      {"three bytes", ov_test::bytes_of("RUL"), sbl, incomplete(0)},
      {"wrong signature", patched(four, 0, {'r'}), sbl, unported("iaProbLoadBinaryRules signature", 0x47E47B)},
      {"signature only", cut(four, 4), sbl, incomplete(12)},
      {"thirteen bytes", cut(four, 13), sbl, incomplete(12)},
      {"no entry count", cut(four, 15), sbl, incomplete(14)},
      {"three rules", patched(four, 12, {3, 0}), sbl, unported("iaProbLoadBinaryRules table size", 0x47E485)},
      {"1201 rules", patched(four, 12, {0xB1, 0x04}), sbl, unported("iaProbLoadBinaryRules table size", 0x47E485)},
      {"65 entry words", patched(four, 14, {65, 0}), sbl, unported("iaProbLoadBinaryRules table size", 0x47E485)},
      {"short rule records", cut(four, 95), sbl, incomplete(16)},
      {"short entry table", cut(with_entries.bytes(), 100), sbl, incomplete(96)},
      {"short names block", patched(four, 8, {1, 0, 0, 0}), sbl, incomplete(96)},
      {"huge names block", patched(four, 8, {0xFF, 0xFF, 0xFF, 0xFF}), sbl, incomplete(96)},
      {"symbol file empty", four, {}, incomplete(0)},
      // One entry whose (empty) name is the NUL inside its own value, and no end entry.
      {"symbol file without its end entry", four, inverted({0x00, 0x10, 0x00, 0x00, 0, 0, 0, 0}), incomplete(8)},
      {"symbol file cut inside an entry", four, cut(ov_test::standard_symbols().bytes(), 6), incomplete(4)},
      {"symbol name offset past the file", four,
       [] {
         Bytes plain = ov_test::standard_symbols().plain();
         // Byte 4 is the low byte of the first entry's name offset, after the four-byte value. The
         // file has to be decoded for this change and complemented again afterwards.
         plain[4] = 0xF0;
         for (u8& b : plain) b = static_cast<u8>(~b);
         return plain;
       }(),
       incomplete(0xF0)},
      {"symbol name without NUL", four,
       [] {
         Bytes plain = ov_test::standard_symbols().plain();
         // The error names where the unfinished name starts: the full size less the NUL and the 13
         // characters of the name with its blank.
         plain.pop_back();  // the last name loses its NUL
         for (u8& b : plain) b = static_cast<u8>(~b);
         return plain;
       }(),
       incomplete(
           static_cast<u32>(ov_test::standard_symbols().plain().size() - 1 - std::string("I_RegraDorme ").size()))},
      {"unresolved name", named.bytes(), sbl, unported("iaProbLoadBinaryRules unresolved SBL symbol", 0x47E5FB)},
      {"name only without its blank", with_name.bytes(), only_bare.bytes(),
       unported("iaProbLoadBinaryRules unresolved SBL symbol", 0x47E5FB)},
      {"name offset past the block", past.bytes(), sbl, incomplete(50)},
      {"name without NUL in the block", unterminated.bytes(), sbl, incomplete(1)},
  };
  for (const auto& c : cases) {
    // A fresh image for each case keeps what an earlier load wrote out of the next.
    auto image = rules_image();
    const auto result = rf::load(image, c.rul, c.sbl);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name << ": " << result.error().display();
  }
}

TEST(AiRules, TrailingBytesAfterTheNamesBlockAreIgnored) {
  Bytes rul = ov_test::live_rules().bytes();
  // The header gives the length of the names block, so the loader has no need to reach the end of
  // the file.
  rul.insert(rul.end(), {1, 2, 3, 4, 5});
  auto image = rules_image();
  EXPECT_TRUE(rf::load(image, rul, ov_test::standard_symbols().bytes()));
}

TEST(AiRules, SymbolReaderStopsAtTheEndEntry) {
  SymbolFile sbl;
  sbl.symbol("_debugGetPC", 3).symbol("B_A", 4);
  Bytes bytes = sbl.bytes();
  bytes.insert(bytes.end(), {0x00, 0x00});  // junk after the names: never read
  const auto symbols = rf::read_symbols(bytes);
  ASSERT_TRUE(symbols);
  EXPECT_EQ(symbols->size(), 2u);
  EXPECT_EQ(symbols->at("B_A "), 4u);
  // The blank is part of the key in the returned map, so looking up the bare name finds nothing.
  EXPECT_EQ(symbols->count("B_A"), 0u);
}

TEST(RuleFileFuzzSeeds, MatchTheFixtureKit) {
  const std::string diff = ov_test::sync_fuzz_seeds("rule_file_fuzz");
  // This text means that there is nothing to compare against, which skips the test. An empty text
  // means that the seeds match.
  if (diff == "no source tree") GTEST_SKIP() << diff;
  EXPECT_EQ(diff, "");
}

}  // namespace

}  // namespace rules_test
