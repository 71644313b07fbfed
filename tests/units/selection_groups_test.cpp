#include "units/selection_groups.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/orders_fixture.hpp"

namespace selection_groups_test {

namespace {

using namespace ov_test::orders;
namespace mm = ov_core::memory_map;
namespace groups = ov_core::selection_groups;
using ov_core::EngineError;
using ov_core::state::Registers;

std::vector<u16> selection(const MemoriaJogo& m, u32 player) {
  std::vector<u16> out;
  for (u32 i = 0; i < selection_count(m, player); ++i) out.push_back(selection_entry(m, player, i));
  return out;
}

Registers group_registers(u32 player, u32 group) {
  Registers r;
  r.eax = player;
  r.ecx = group;
  return r;
}

// Player 1's units at the machine of player 3: no voices.
MemoriaJogo quiet() {
  MemoriaJogo m = world();
  sb(m, mm::kLocalPlayer, 3);
  return m;
}

TEST(SelectionGroups, StoringReplacesTheGroupByTheSelection) {
  MemoriaJogo m = quiet();
  put_unit(m, 1, 1, 0);
  put_unit(m, 2, 1, 0);
  put_unit(m, 3, 2, 0);
  sb(m, unit(1) + ov_core::unit::kSelectionGroup.offset, 3);
  sb(m, unit(3) + ov_core::unit::kSelectionGroup.offset, 3);
  sb(m, unit(2) + ov_core::unit::kSelected.offset, 1);
  const auto r = groups::entry(m, "SauveSelectionGroupe", group_registers(1, 0x203));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ecx, 800u);
  EXPECT_EQ(b(m, unit(1) + ov_core::unit::kSelectionGroup.offset), 0);
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kSelectionGroup.offset), 3);
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kSelectionGroup.offset), 3);  // another player's group 3
  // Nothing selected: the group is emptied.
  sb(m, unit(2) + ov_core::unit::kSelected.offset, 0);
  ASSERT_TRUE(groups::entry(m, "SauveSelectionGroupe", group_registers(1, 3)));
  EXPECT_EQ(b(m, unit(2) + ov_core::unit::kSelectionGroup.offset), 0);
}

TEST(SelectionGroups, RecallingSelectsTheGroupAlone) {
  MemoriaJogo m = quiet();
  put_unit(m, 0, 1, 0);  // selected before, not in the group
  set_selection(m, 1, {0});
  sb(m, unit(0) + ov_core::unit::kSelected.offset, 1);
  for (u16 u = 1; u <= 300; ++u) {
    put_unit(m, u, 1, 0);
    sb(m, unit(u) + ov_core::unit::kSelectionGroup.offset, 2);
  }
  sb(m, unit(5) + ov_core::unit::kState.offset, 14);  // lodged in a carrier
  ASSERT_TRUE(groups::entry(m, "RestaureSelectionGroupe", group_registers(1, 2)));
  EXPECT_EQ(selection_count(m, 1), 255);
  EXPECT_EQ(selection_entry(m, 1, 0), 1);
  EXPECT_EQ(selection_entry(m, 1, 4), 6);
  EXPECT_EQ(b(m, unit(0) + ov_core::unit::kSelected.offset), 0);
  EXPECT_EQ(b(m, unit(5) + ov_core::unit::kSelected.offset), 0);
  EXPECT_EQ(b(m, unit(256) + ov_core::unit::kSelected.offset), 1);
  EXPECT_EQ(b(m, unit(257) + ov_core::unit::kSelected.offset), 0);
}

TEST(SelectionGroups, TheLocalPlayersFirstSpeakingUnitAnswers) {
  MemoriaJogo m = world();
  capture_sounds(m);
  put_unit(m, 1, 0, 12);
  put_unit(m, 2, 0, 10);
  sb(m, unit(1) + ov_core::unit::kSelectionGroup.offset, 1);
  sb(m, unit(2) + ov_core::unit::kSelectionGroup.offset, 1);
  // Machines and type 10 say nothing.
  EXPECT_TRUE(groups::entry(m, "RestaureSelectionGroupe", group_registers(0, 1)));
  EXPECT_TRUE(sounds(m).empty());
  put_unit(m, 3, 0, 0);
  put_unit(m, 4, 0, 1);
  sb(m, unit(3) + ov_core::unit::kSelectionGroup.offset, 1);
  sb(m, unit(4) + ov_core::unit::kSelectionGroup.offset, 1);
  sb(m, unit(3) + ov_core::unit::kSoundMark.offset, 7);
  ASSERT_TRUE(groups::entry(m, "RestaureSelectionGroupe", group_registers(0, 1)));
  EXPECT_EQ(selection(m, 0), (std::vector<u16>{1, 2, 3, 4}));
  // Unit 3 answers with voice 8 at the volume of its cell; its mark is cleared.
  const std::vector<std::array<u32, 8>> voice = {{0x440DE7, 1, 80, 0x800, unit(3) + 260, 0, 1, 0}};
  EXPECT_EQ(sounds(m), voice);
  EXPECT_EQ(b(m, unit(3) + ov_core::unit::kSoundMark.offset), 0);
}

// Who answers when a group is called back: a builder at work first falls
// silent and answers with voice 22; others answer with voice 8; another
// player's units and units on ground the local player has not discovered
// say nothing.
TEST(SelectionGroups, TheAnswerOfTheGroupByItsFirstUnit) {
  struct Case {
    const char* what;
    u8 owner;
    u8 type;
    u8 state;
    bool hidden;  // on ground the local player has not discovered
    std::vector<std::array<u32, 8>> sounds;
  };
  constexpr u16 kU = 4;
  const u32 handle = unit(kU) + 260;
  const std::array<u32, 8> stop = {0x4728E4, 0, handle, 22, 0, kU, 0, 0};
  constexpr u32 kVolume = 256;  // of a cell this near the middle of the view
  const std::array<u32, 8> builder_voice = {0x440DE7, 1, 80, 7u << 16 | 22u << 8, handle, 0, 1, kVolume};
  const Case cases[] = {
      {"a builder at work", 0, 7, 11, false, {stop, builder_voice}},
      {"a builder repairing", 0, 7, 15, false, {stop, builder_voice}},
      {"an idle builder", 0, 7, kAlive, false, {{0x440DE7, 1, 80, 7u << 16 | 8u << 8, handle, 0, 1, kVolume}}},
      {"another player's unit", 1, 0, kAlive, false, {}},
      {"a unit out of the local player's sight", 0, 0, kAlive, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoriaJogo m = world();
    capture_sounds(m);
    put_unit(m, kU, c.owner, c.type, cell(12, 12));
    sb(m, unit(kU) + ov_core::unit::kState.offset, c.state);
    sb(m, unit(kU) + ov_core::unit::kSelectionGroup.offset, 5);
    if (c.hidden) sb(m, kDiscovery + cell(12, 12), 1);
    ASSERT_TRUE(groups::entry(m, "RestaureSelectionGroupe", group_registers(c.owner, 5)));
    EXPECT_EQ(selection(m, c.owner), (std::vector<u16>{kU}));
    EXPECT_EQ(sounds(m), c.sounds);
  }
}

TEST(SelectionGroups, OtherNamesAndPlayersAreRefused) {
  MemoriaJogo m = quiet();
  const auto r = groups::entry(m, "SauveSelectionGroup", group_registers(1, 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::unported_callee("Unknown group entry", 0x4726F7));
  EXPECT_FALSE(groups::entry(m, "RestaureSelectionGroupe", group_registers(4, 1)));
}

TEST(SelectionGroups, CentreOfAGroup) {
  constexpr u32 kWords = 0x3300000;
  MemoriaJogo m = quiet();
  ASSERT_TRUE(m.declare(kWords, ov_core::Bytes(4, 0)));
  // An empty group: the middle of the view from the given position.
  sw(m, mm::kViewWidth, 20);
  sw(m, mm::kViewHeight, 15);
  sw(m, kWords, 20);      // row
  sw(m, kWords + 2, 10);  // column
  Registers r;
  r.eax = 1;
  r.ebx = 4;
  r.edx = kWords;
  r.ecx = kWords + 2;
  auto out = groups::centre(m, r);
  ASSERT_TRUE(out);
  EXPECT_EQ(w(m, kWords + 2), 19);
  EXPECT_EQ(w(m, kWords), 27);
  EXPECT_EQ(out->eax, 27u);
  // A group: the cell of its unit in the lowest slot.
  put_unit(m, 9, 1, 0, cell(30, 40));
  put_unit(m, 7, 1, 0, cell(5, 6));
  put_unit(m, 3, 2, 0, cell(1, 1));
  for (u16 u : {u16{9}, u16{7}, u16{3}}) sb(m, unit(u) + ov_core::unit::kSelectionGroup.offset, 4);
  out = groups::centre(m, r);
  ASSERT_TRUE(out);
  EXPECT_EQ(w(m, kWords + 2), 5);
  EXPECT_EQ(w(m, kWords), 6);
  EXPECT_EQ(out->edx, 7u);
}

}  // namespace

}  // namespace selection_groups_test
