/*
 * Checks that a research structure's step adds the colonists in its bag to the owner's 16-bit
 * research counter and answers with the owner's number. The tests build a memory image with lab(),
 * run the step directly or through its register entry, then read the counter back from that image.
 * A wrong structure type or an owner above 3 must give an error instead.
 */
#include "structures/research_building.hpp"

#include <gtest/gtest.h>

#include "research/research_progress.hpp"
#include "state/memory_map.hpp"
#include "support/entry_fixture.hpp"

namespace research_building_test {

namespace {

using namespace ov_test::entry;
namespace mm = ov_core::memory_map;
using ov_core::EngineError;

constexpr u16 kLab = 9;

// A research structure of `owner` holding `colonists` colonists and a worker.
MemoriaJogo lab(u8 owner, u32 colonists, u8 type = 7) {
  MemoriaJogo m = world();
  put_structure(m, kLab, owner, type, cell(10, 10));
  put_unit(m, 30, owner, 5, cell(11, 11), 14);
  // The worker is type 5, not 9, so it must not be counted: the case with 0 colonists still holds
  // it and stays at 7.
  hold(m, structure_bag(kLab), 30, 1);
  for (u16 k = 0; k < colonists; ++k) {
    put_unit(m, static_cast<u16>(40 + k), owner, 9, cell(11, 11), 14);
    hold(m, structure_bag(kLab), static_cast<u16>(40 + k), 1);
  }
  return m;
}

// Counters are two bytes apart, one per player, so player 3's lies 6 bytes in.
u32 counter(u32 p) { return mm::kResearchCounter + 2 * p; }

TEST(ResearchBuilding, ItsColonistsAddToTheOwnersCounterEveryFrame) {
  struct Case {
    u8 owner;
    u32 colonists;
    u16 before;
    u16 after;
    u32 answer;
  };
  // Legacy: the counter wraps at 16 bits.
  for (const Case c : {Case{1, 3, 10, 13, 1}, Case{2, 3, 65535, 2, 2}, Case{3, 0, 7, 7, 0}, Case{0, 1, 0, 1, 0}}) {
    MemoriaJogo m = lab(c.owner, c.colonists);
    sw(m, counter(c.owner), c.before);
    const auto answer = ov_core::research_building::next(m, kLab);
    ASSERT_TRUE(answer.has_value()) << answer.error().display();
    EXPECT_EQ(*answer, c.answer) << int{c.owner};
    // For owner 2, 65535 + 3 = 65538, which leaves 2 in 16 bits.
    EXPECT_EQ(w(m, counter(c.owner)), c.after) << int{c.owner};
  }
}

TEST(ResearchBuilding, RefusesOtherTypesAndOwnersWithoutACounter) {
  MemoriaJogo other = lab(1, 2, 6);
  EXPECT_EQ(ov_core::research_building::next(other, kLab).error(),
            EngineError::unported_callee("Research building requires type 7 at native switch", 0x426910));
  // Owner 4's counter would be the first invention of the research table.
  MemoriaJogo monsters = lab(4, 2);
  // The copy shows that a refused step writes nothing to the image.
  const MemoriaJogo before = monsters;
  EXPECT_EQ(ov_core::research_building::next(monsters, kLab).error(),
            EngineError::unported_callee("research counter of an owner above 3", 0x426D61));
  EXPECT_EQ(monsters, before);
}

TEST(ResearchBuilding, RegisterEntriesTakeTheirArgumentsFromTheRecord) {
  MemoriaJogo m = lab(3, 2);
  ov_core::state::Registers r{};
  // The high half is filler that must not disturb the structure index, 9.
  r.eax = 0xABCD0000u + kLab;
  r.esp = 0x100;
  const auto done = ov_core::research_building::next_registers(m, r);
  ASSERT_TRUE(done.has_value()) << done.error().display();
  EXPECT_EQ(done->eax, 3u);
  // The entry also pops its 4-byte return address, so esp goes from 0x100 to 0x104.
  EXPECT_EQ(done->esp, 0x104u);
  EXPECT_EQ(w(m, counter(3)), 2);

  // Only the low byte of eax names the player: 0x102 is player 2.
  ov_core::state::Registers add{};
  add.eax = 0x102;
  // Only the low half, 5, shows up in the 16-bit counter.
  add.ecx = 0x50005;
  const auto added = ov_core::research_progress::add_scientists_registers(m, add);
  ASSERT_TRUE(added.has_value()) << added.error().display();
  EXPECT_EQ(added->eax, 2u);
  EXPECT_EQ(added->esp, 4u);
  EXPECT_EQ(w(m, counter(2)), 5);
  EXPECT_EQ(w(m, counter(1)), 0);
}

}  // namespace

}  // namespace research_building_test
