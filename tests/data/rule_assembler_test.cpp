/*
 * Checks the assembler that turns rule text into the files the rule loader reads. The first test
 * goes the whole way: text is assembled, loaded into a memory image and compared there as
 * five-word records. The others stop at the assembler's result, to check the error messages and
 * which routine names reach the symbol file. Rules written in the text are numbered from 4, since
 * 0 to 3 are taken by the fixed end marks.
 */
#include "testkit/rule_assembler.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/rule_file.hpp"
#include "state/memory_map.hpp"
#include "support/fixture.hpp"

namespace rule_assembler_test {

namespace {

using ov_core::u16;
using ov_core::u32;

ov_core::memory::MemoriaJogo rules_image() { return ov_test::image_with({{0x514900, 0x51A7A0 - 0x514900}}); }

// The fields stand in the order of the record's five words in memory.
struct Record {
  u32 operation, flags, success, failure, immediate;
  bool operator==(const Record&) const = default;
};

Record record(const ov_core::memory::MemoriaJogo& image, u32 rule) {
  // Records are 20 bytes apart, so rule 4 lies at 0x514960. The reads below are dereferenced
  // unchecked and need an address inside rules_image.
  const u32 a = 0x514910 + 20 * rule;
  return {*image.u32(a), *image.u32(a + 4), *image.u32(a + 8), *image.u32(a + 12), *image.u32(a + 16)};
}

TEST(RuleAssembler, TextBecomesTheRecordsTheLoaderReads) {
  auto image = rules_image();
  // Comment, symbol and kind lines take no rule number, which makes start 4, other 5 and wait 6. A
  // target left out means the following rule; succeed, fail and stop are the end marks 1, 2 and 3.
  const auto labels = ov_test::load_rules(image, R"(
    # A problem kind and its chain.
    symbol AttendBatiment 0x482679
    kind 3 start
    kind 7 wait
    start: B_Allie r1 -> r2 ? other : fail   # the player's ally?
    other: V_ModifieSympathie r1 -5 ? stop
    wait:  AttendBatiment 4
           task 9 r3 r4 2 2 ? succeed : start
           0x4812AC r15 r1 -> r15 ? : start   # on to the next rule on success
           NULL
  )");
  EXPECT_EQ(labels.at("start"), 4u);
  EXPECT_EQ(labels.at("wait"), 6u);
  EXPECT_EQ(*image.u32(ov_core::memory_map::kRuleCountAfterMarks), 10u - 4u);
  EXPECT_EQ(*image.u16(ov_core::memory_map::kRuleEntryTable + 2 * 3), 4u);
  EXPECT_EQ(*image.u16(ov_core::memory_map::kRuleEntryTable + 2 * 7), 6u);
  EXPECT_EQ(*image.u16(ov_core::memory_map::kRuleEntryTable + 2 * 5), 0u);
  // Flags: result register, argument count, then a source nibble per argument (0: the immediate).
  EXPECT_EQ(record(image, 4), (Record{0x480E4F, 0x112, 5, 2, 0}));
  // The flags 0x0120 read from the right: no result register, two arguments, r1 as the first, the
  // immediate as the second. With no failure target given, failure goes to rule 6.
  EXPECT_EQ(record(image, 5), (Record{0x481049, 0x0120, 3, 6, static_cast<u32>(-5)}));
  EXPECT_EQ(record(image, 6), (Record{0x482679, 0x010, 7, 7, 4}));
  // Both arguments of 2 share the one immediate word, so their nibbles are 0 and the flags are
  // 0x4340: r4, r3, four arguments, no result.
  EXPECT_EQ(record(image, 7), (Record{9, 0x4340, 1, 4, 2}));
  EXPECT_EQ(record(image, 8), (Record{0x4812AC, 0x1F2F, 9, 4, 0}));
  EXPECT_EQ(record(image, 9), (Record{0, 0, 0, 0, 0}));
}

TEST(RuleAssembler, MalformedTextIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each text holds one mistake. Those that begin with a line break or put the mistake on a second
  // line check that the reported line is counted from 1.
  const Case cases[] = {
      {"a: B_Allie 1 2", "line 1: one immediate value per rule"},
      {"\n a: B_Allie r16", "line 2: argument r16 is neither a register nor a number"},
      {"a: B_Allie r1 r1 r1 r1 r1 r1 r1", "line 1: at most six arguments"},
      {"a: B_Allie ? b", "line 1: unknown label b"},
      {"a: V_Inconnu", "line 1: unknown routine V_Inconnu"},
      {"a: B_Allie\na: B_Allie", "line 2: label a empty, an end mark or used twice"},
      {"fail: B_Allie", "line 1: label fail empty, an end mark or used twice"},
      {"kind 64 a\na: B_Allie", "line 1: kind K LABEL expected, K from 1 to 63"},
      {"kind 2 b\na: B_Allie", "line 1: unknown label b"},
      {"a: task 0", "line 1: task K expected, K from 1 to 63"},
      {"a: B_Allie -> r0", "line 1: -> rN expected"},
      {"a: B_Allie ? b : ", "line 1: : FAILURE expected"},
      {"a: B_Allie extra ? b", "line 1: argument extra is neither a register nor a number"},
      {"a: B_Allie ? end end", "line 1: unexpected end"},
      {"symbol X", "line 1: symbol NAME ADDRESS expected"},
  };
  for (const Case& c : cases) EXPECT_EQ(ov_test::assemble_rules(c.text).error, c.error) << c.text;
}

TEST(RuleAssembler, OnlyTheNamedRoutinesGoToTheSymbolFile) {
  const auto rules = ov_test::assemble_rules("a: B_Allie r1\nb: 0x47F31C\nc: B_Allie r2\nd: NULL");
  ASSERT_TRUE(rules.ok()) << rules.error;
  const auto symbols = ov_core::rule_file::read_symbols(rules.sbl.bytes()).value();
  // The two entries are the base symbol and B_Allie, which is stored once although two rules use
  // it. The numeric address and NULL need no name.
  EXPECT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols.at("_debugGetPC "), ov_test::kSymbolLinkBase);
  // Names in the file end in a blank. The stored address is shifted by a fixed delta from the
  // address the loaded rule must hold.
  EXPECT_EQ(symbols.at("B_Allie ") + ov_test::kSymbolDelta, 0x480E4Fu);
}

}  // namespace

}  // namespace rule_assembler_test
