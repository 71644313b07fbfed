/*
 * Checks the small queries that read one spell's fields from the 46-byte spell records. Most cases
 * go through entry, which picks the query by its address key and maps a full register set to a new
 * one; ask is the short form that yields just the value. The register results matter as much as
 * the values, because leftovers in the upper bits are part of the expected answer.
 */
#include "spells/spell_queries.hpp"

#include <gtest/gtest.h>

#include "spells/spell_image.hpp"

namespace spell_queries_test {

namespace {

using ov_core::EngineError;
using ov_core::state::Registers;
namespace sq = ov_core::spell_queries;
using namespace spells_test;

Registers regs(u32 eax, u32 edx = 0x11110000, u32 ebx = 0x22220000, u32 ecx = 0x33330000) {
  Registers r;
  r.eax = eax;
  r.edx = edx;
  r.ebx = ebx;
  r.ecx = ecx;
  r.esi = 0x44;
  r.edi = 0x55;
  r.ebp = 0x66;
  r.esp = 0x1000;
  return r;
}

TEST(SpellQueries, EachQueryReadsItsFieldAndKeepsTheOtherRegisters) {
  MemoriaJogo m = world();
  // Every field asked for differs from the others, so a query reading the wrong offset is caught.
  // The duration of 300 does not fit in a byte and proves a 16-bit read.
  set_spell(m, 2, 7, 300, 5, 49);
  struct Case {
    u32 key;
    u32 eax_in;
    u32 eax_out;
  };
  const Case cases[] = {
      {sq::key::kSquaredRange, 2, 49},        {sq::key::kManaCost, 2, 5},
      {sq::key::kManaCost, 0xABCDEF02, 5},  // only the low byte names the spell
      {sq::key::kEffectRadius, 2, 7},         {sq::key::kEffectDuration, 2, 300},
      {sq::key::kEffectDuration, 0x102, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto r = sq::entry(m, c.key, regs(c.eax_in));
    ASSERT_TRUE(r.has_value());
    Registers want = regs(c.eax_out);
    want.esp = 0x1004;
    EXPECT_EQ(*r, want);
  }
}

TEST(SpellQueries, CostKeepsTheUpperBitsOfTheSpellProductForLargeSpellNumbers) {
  MemoriaJogo m = world();
  // Spell 12: 12 × 23 = 276 = 0x114; the record lies past the five spells.
  mf::put8(m, spell(12) + 12, 9);
  // The cost replaces only the low byte of the product left in eax: 0x114 with 9 in its low byte
  // is 0x109. Spells 0 to 4 give at most 4 × 23 = 92, which has no upper bits to keep.
  EXPECT_EQ(sq::ask(m, sq::key::kManaCost, 12).value(), 0x109u);
  for (u32 s = 0; s < 5; ++s) EXPECT_EQ(sq::ask(m, sq::key::kManaCost, s).value(), 5u + s);
}

TEST(SpellQueries, ParametersAreStoredThroughTheThreeAddresses) {
  MemoriaJogo m = world();
  // Three distinct values tell which record offset ends up behind which address: 8 goes through
  // ecx, 6 through edx and 10 through ebx.
  mf::put16(m, spell(1) + 6, 0x0606);
  mf::put16(m, spell(1) + 8, 0x0808);
  mf::put16(m, spell(1) + 10, 0x1010);
  const u32 at_ecx = 0x4E0000;
  const u32 at_edx = 0x4E0010;
  const u32 at_ebx = 0x4E0020;
  Registers in = regs(1, at_edx, at_ebx, at_ecx);
  auto r = sq::entry(m, sq::key::kParameters, in);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(mf::get16(m, at_ecx), 0x0808u);
  EXPECT_EQ(mf::get16(m, at_edx), 0x0606u);
  EXPECT_EQ(mf::get16(m, at_ebx), 0x1010u);
  EXPECT_EQ(r->eax, 0x1010u);
  EXPECT_EQ(r->edx, 0x0808u);
  EXPECT_EQ(r->ecx, 0x004E0606u);  // the low half replaced
  EXPECT_EQ(r->ebx, at_ebx);
  EXPECT_EQ(r->esp, 0x1004u);
}

TEST(SpellQueries, AnAddressThatIsNoQueryIsUnknown) {
  MemoriaJogo m = world();
  for (u32 address : {0x4746C8u, 0x473510u, 0u}) {
    auto r = sq::entry(m, address, regs(0));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), EngineError::unknown_routine(address));
  }
}

}  // namespace

}  // namespace spell_queries_test
