// The research step: the scientists counted since the last step advance each
// player's chosen branch, and an item is made once its cost is reached. The
// frame loop asks for it by name from the economy provider.
#include "research/research_progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/session_addresses.hpp"
#include "economy/economy_routines.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"
#include "state/message_box_record.hpp"
#include "state/research_records.hpp"
#include "support/economy_fixture.hpp"

namespace research_step_test {

namespace {

using namespace ov_test::economy;
using ov_core::EngineError;

// Economy routines work on the image in place, so a test plants bytes, calls by name and reads the
// same image back. The default empty argument list suits the step, which takes no words.
ov_core::Result<u32> call(MemoriaJogo& mem, const char* name, std::vector<u32> args = {}) {
  return ov_core::economy::call(mem, name, args);
}

// --- Research ----------------------------------------------------------------------------------

constexpr u32 kPlayer = 1;
// Player 1's 16-byte record, at 0x508104. Bytes 0 to 3 hold the level reached in each branch, byte
// 4 the chosen branch, and the double at +8 the progress towards the current item.
constexpr u32 kRecord = 0x5080F4 + 16 * kPlayer;
// A branch spans 360 bytes, that is 30 items of 12 bytes. Item 3 of branch 2 lies 720 + 36 = 756
// bytes in, at 0x508470. Nothing here checks the level, so level 30 lands at the start of the next
// branch, or past the table for branch 3.
constexpr u32 item(u32 branch, u32 level) { return 0x50817C + 360 * branch + 12 * level; }

struct Research {
  u8 inventions = 0;
  u8 branch = 2;
  u8 level = 3;
  u8 end = 0;
  u8 first_mission = 1;
  u8 wait = 0;
  u8 mission = 3;
  u16 scientists = 4;
  double rate = 2.0;
  double progress = 7.5;
  u32 cost = 100;
};

MemoriaJogo research_image(const Research& r) {
  MemoriaJogo mem = image();
  // The other three players get two inventions, the count at which a player does no research, so
  // the step has work for player 1 alone.
  for (u32 p = 0; p < 4; ++p) put8(mem, ov_core::memory_map::kInventionCount + p, p == kPlayer ? r.inventions : 2);
  put8(mem, kRecord + 4, r.branch);
  // Branch 4 has no level byte of its own: writing one would overwrite the branch byte set just
  // above and lose the value under test.
  if (r.branch < 4) put8(mem, kRecord + r.branch, r.level);
  // The mask keeps the item address inside the four branches. For the refused branch 4 it gives 4
  // & 3 = 0, so the image is still built without writing past the table.
  const u32 at = item(r.branch & 3, r.level);
  put32(mem, at, r.cost);
  put8(mem, at + 4, r.wait);
  put8(mem, at + 5, r.first_mission);
  put8(mem, at + 6, r.end);
  put8(mem, ov_common::session_addresses::kStageNumber, r.mission);
  put16(mem, ov_core::memory_map::kResearchCounter + 2 * kPlayer, r.scientists);
  put_f64(mem, 0x494CBB, r.rate);
  put_f64(mem, kRecord + 8, r.progress);
  return mem;
}

// The step can leave by several ways, and the scientist counter tells them apart: it is cleared
// when the player's research is counted, even with 0 scientists, but stays at 4 when the step just
// skips the player, changes branch or passes over an item.
TEST(ResearchStep, ResearchStepOfAPlayer) {
  struct Case {
    const char* what;
    Research in;
    u8 branch;
    u8 level;
    double progress;
    u16 scientists;
  };
  const auto with = [](auto f) {
    Research r;
    f(r);
    return r;
  };
  const Case cases[] = {
      {"two inventions: no research", with([](Research& r) { r.inventions = 2; }), 2, 3, 7.5, 4},
      {"scientists add the rate less their inverse", Research{}, 2, 3, 7.5 + (2.0 - 0.25), 0},
      {"no scientists: nothing added, counter still cleared", with([](Research& r) { r.scientists = 0; }), 2, 3, 7.5,
       0},
      {"finished branch: the next branch", with([](Research& r) { r.end = 0xFF; }), 3, 3, 7.5, 4},
      {"item of a later mission is passed over", with([](Research& r) { r.first_mission = 5; }), 2, 4, 0.0, 4},
      {"item waiting for its mission", with([](Research& r) {
         // Same mission gap as the case before, item open from 5 and mission 3, but a wait of 100
         // holds the branch in place. With a wait of 0 the level moves on to 4 and the progress
         // restarts at 0.
         r.first_mission = 5;
         r.wait = 100;
       }),
       2, 3, 7.5, 4},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = research_image(c.in);
    ASSERT_TRUE(call(mem, "RechercheCalcul")) << c.what;
    EXPECT_EQ(get8(mem, kRecord + 4), c.branch) << c.what;
    // Reads the level of branch 2 even where the chosen branch has moved to 3, which shows that
    // changing branch leaves the old level alone.
    EXPECT_EQ(get8(mem, kRecord + 2), c.level) << c.what;
    // Exact comparison is sound because 7.5, 1.75 and 9.25 are all exact in binary.
    EXPECT_EQ(get_f64(mem, kRecord + 8), c.progress) << c.what;
    EXPECT_EQ(get16(mem, ov_core::memory_map::kResearchCounter + 2 * kPlayer), c.scientists) << c.what;
    EXPECT_EQ(get8(mem, ov_core::memory_map::kInventionCount + kPlayer), c.in.inventions) << c.what;
  }
  // The last branch hands over to the first.
  Research last;
  last.branch = 3;
  last.end = 0xFF;
  MemoriaJogo mem = research_image(last);
  ASSERT_TRUE(call(mem, "RechercheCalcul"));
  EXPECT_EQ(get8(mem, kRecord + 4), 0u);
}

// Progress of 9.25 passes the cost of 9. The surplus 0.25 is not carried over: progress restarts
// at 0.0 and the level goes from 3 to 4.
TEST(ResearchStep, ResearchReachingTheCostMakesAnInvention) {
  Research r;
  r.cost = 9;  // 7.5 + 1.75 reaches it
  MemoriaJogo mem = research_image(r);
  // Item 3 of branch 2: unit bonus kind 2 of value 7 for unit type 5.
  put8(mem, item(2, 3) + ov_core::research_item::kKind.offset, 1);
  put8(mem, item(2, 3) + ov_core::research_item::kSubKind.offset, 2);
  put8(mem, item(2, 3) + ov_core::research_item::kTarget.offset, 5);
  put8(mem, item(2, 3) + ov_core::research_item::kValue.offset, 7);
  const auto result = call(mem, "RechercheCalcul");
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(get8(mem, ov_core::memory_map::kInventionCount + kPlayer), 1u);
  // A player's bonuses take 468 bytes, 26 unit types of 18 bytes. Player 1, type 5, kind 2 is
  // therefore byte 468 + 90 + 2 = 560 of the table.
  EXPECT_EQ(get8(mem, ov_core::memory_map::kBonusTable + 468 * kPlayer + 18 * 5 + 2), 7u)
      << "the item's bonus is applied";
  EXPECT_EQ(get8(mem, kRecord + 2), 4u);
  EXPECT_EQ(get_f64(mem, kRecord + 8), 0.0);
  EXPECT_EQ(get16(mem, ov_core::memory_map::kMessageBoxWrite), 0u) << "another player's invention is not announced";
}

TEST(ResearchStep, AnInventionOnlyResearchGivesIsAnnouncedToTheLocalPlayer) {
  Research r;
  r.cost = 9;
  r.wait = 100;  // never granted at mission start
  // Key 203 is the message number 100 * 2 + 3 for item 3 of branch 2, the defaults of the image.
  const std::string ini = "[TEXTE]\r\n203=Invento\r\n";
  const std::string name = "EVENTS.INI";
  MemoriaJogo mem = research_image(r);
  put8(mem, ov_core::memory_map::kLocalPlayer, kPlayer);
  // Cloned before the events text is installed, so the second run differs from the first in that
  // text alone.
  MemoriaJogo unbound = mem.clone();
  ASSERT_TRUE(ov_core::message_boxes::install_events(mem, ov_core::Bytes(ini.begin(), ini.end())));
  ASSERT_TRUE(mem.write(0x509094, ov_core::Bytes(name.begin(), name.end() + 1)));
  const auto result = call(mem, "RechercheCalcul");
  ASSERT_TRUE(result) << result.error().display();
  // Message 100 x branch + item, kind 10.
  const u32 entry = ov_core::memory_map::kMessageBoxes;
  EXPECT_EQ(get8(mem, entry), 10u);
  EXPECT_EQ(get16(mem, entry + ov_core::message_box::kNumber.offset), 203u);
  EXPECT_EQ(get8(mem, entry + ov_core::message_box::kText.offset), 'I');
  // The write index doubles as a count here: it moves from 0 to 1 because one box was queued in
  // the first slot.
  EXPECT_EQ(get16(mem, ov_core::memory_map::kMessageBoxWrite), 1u);
  EXPECT_EQ(get8(mem, kRecord + 2), 4u);
  // Without the events text the message boxes refuse, with their own text.
  EXPECT_EQ(call(unbound, "RechercheCalcul").error(),
            EngineError::unported_callee(
                "MessageBoxSet EVENTS filename 0x509094 not bound (bytes-only EVENTS entry; bind the EVENTS host)",
                0x469A68));
}

TEST(ResearchStep, ResearchOutsideItsTablesIsRefused) {
  Research branch;
  branch.branch = 4;  // the level byte would be the chosen-branch byte itself
  Research level;
  level.level = 30;  // item 30 of the last branch would be the invention counts
  level.branch = 3;
  const std::pair<Research, const char*> cases[] = {
      {branch, "RechercheCalcul branch outside the research record"},
      {level, "RechercheCalcul level past its branch"},
  };
  for (const auto& [in, text] : cases) {
    MemoriaJogo mem = research_image(in);
    EXPECT_EQ(call(mem, "RechercheCalcul").error(), EngineError::unported_callee(text, 0x42C868));
  }
}

}  // namespace

}  // namespace research_step_test
