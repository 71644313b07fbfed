// Campaign progression on the synthetic CD's start state: the next mission's
// path, the acceptance of the host's path, the computer players' research
// catch-up, the best units kept with their experience and the stored records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mission/mission_campaign.hpp"
#include "mission/mission_load.hpp"
#include "mission/type_tables.hpp"
#include "research/research_items.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"
#include "state/unit_record.hpp"
#include "support/world_fixture.hpp"
#include "testkit/stage_file.hpp"

namespace mission_campaign_test {

namespace {

namespace mc = ov_core::mission_campaign;
namespace ml = ov_core::mission_load;
namespace mr = ov_core::research_items;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// Joins the path prefix and the mission's file name, both read from the image. The expectation
// thus follows the image's own strings and any state that picks a variant, such as mission 9's
// variant byte.
std::string path(const MemoriaJogo& m, u8 mission) {
  return ov_core::type_tables::string(m, ov_core::memory_map::kPathPrefix).value() +
         ml::mission_name(m, mission).value();
}

// Writes four fields of one unit record and leaves the rest as the image has them. The default
// state 7 counts as a unit to keep, while the tests below pass 4 and 0 for units that must be left
// out.
void live_unit(MemoriaJogo& m, u32 slot, u8 owner, u8 type, u8 experience, u8 state = 7) {
  const u32 u = ov_core::memory_map::unit_record(m, slot).value();
  ASSERT_TRUE(m.put(u, ov_core::unit::kOwner, owner));
  ASSERT_TRUE(m.put(u, ov_core::unit::kType, type));
  ASSERT_TRUE(m.put(u, ov_core::unit::kState, state));
  ASSERT_TRUE(m.put(u, ov_core::unit::kExperience, experience));
}

// Reads one player's five pairs of type and experience. A pair takes 2 bytes and a player 10, so
// pair 3 of player 2 is at offset 20 + 6 = 26. An unused pair reads as 255, 0.
std::vector<std::pair<u8, u8>> slots(const MemoriaJogo& m, u32 player) {
  std::vector<std::pair<u8, u8>> out;
  for (u32 k = 0; k < 5; ++k) {
    const u32 at = ov_core::memory_map::kBestUnits + 10 * player + 2 * k;
    out.emplace_back(m.u8(at).value(), m.u8(at + 1).value());
  }
  return out;
}

// --- Advancing -----------------------------------------------------------------------------

TEST(Advance, NextNameIsBuiltForTheFollowingMission) {
  // The image stands at mission 8 because the name of mission 9 depends on the variant byte, where
  // 2 gives the letter C. The expected path is built before the call, since the call changes the
  // image.
  MemoriaJogo m = ov_test::mission_ready_image(8);
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kMission9Variant, 2));
  const std::string expected = path(m, 9);
  EXPECT_NE(expected.find("monde09C.ETA"), std::string::npos) << "variant byte 2: " << expected;
  const auto next = mc::next(m);
  ASSERT_TRUE(next) << next.error().display();
  EXPECT_EQ(*next, expected);
  // Building the name also moves the image on: the mission number goes from 8 to 9 and stays
  // there, so a second call would name the mission after that.
  EXPECT_EQ(m.u8(ov_core::memory_map::kMissionNumber).value(), 9);
  // After the last mission the name of mission 26 is built all the same.
  MemoriaJogo last = ov_test::mission_ready_image(25);
  const auto after = mc::next(last);
  ASSERT_TRUE(after) << after.error().display();
  EXPECT_NE(after->find("monde26.ETA"), std::string::npos) << *after;
}

TEST(Advance, AcceptedPathRunsTheCarryOver) {
  MemoriaJogo m = ov_test::mission_ready_image(3);
  live_unit(m, 0, 1, 6, 12);
  // Byte 18 of the research block is planted so that its copy can be recognised at the same offset
  // of the stored block.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kResearch + 16 + 2, 4));
  const auto accepted = mc::advance_after_victory(m, mc::same_path(path(m, 4)));
  ASSERT_TRUE(accepted) << accepted.error().display();
  // Two answers are nested here: the outer result tells whether the call failed, the inner bool
  // whether the host's path was taken. A refused path is therefore a successful call that yields
  // false.
  EXPECT_TRUE(*accepted);
  EXPECT_EQ(m.u8(ov_core::memory_map::kMissionNumber).value(), 4);
  // The unit of type 6 with experience 12 is the one candidate planted for player 1, so it takes
  // that player's first pair.
  EXPECT_EQ(slots(m, 1)[0], (std::pair<u8, u8>{6, 12}));
  EXPECT_EQ(m.u8(ov_core::memory_map::kStoredResearch + 16 + 2).value(), 4);
}

TEST(Advance, RefusedPathChangesOnlyTheMissionNumber) {
  // The first round spells the right path in lower case and the second gives mission 5's path
  // where mission 4's is due. Both must be refused, which shows that the comparison minds letter
  // case.
  for (const bool case_only : {true, false}) {
    MemoriaJogo m = ov_test::mission_ready_image(3);
    live_unit(m, 0, 1, 6, 12);
    std::string host = path(m, 4);
    if (case_only) {
      for (char& c : host) {
        // In ASCII a lower-case letter lies 32 above its capital, so 'E' (69) becomes 'e' (101).
        // Digits, dots and separators keep their value.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
    } else {
      host = path(m, 5);
    }
    const MemoriaJogo before = m.clone();
    const auto accepted = mc::advance_after_victory(m, mc::same_path(host));
    ASSERT_TRUE(accepted);
    EXPECT_FALSE(*accepted);
    // The number has already moved to 4 by the time the path is compared. Putting 3 back lets the
    // whole image be compared with the copy, so any other write, such as a unit or research record
    // being stored, would show.
    ASSERT_TRUE(m.set_u8(ov_core::memory_map::kMissionNumber, 3));
    EXPECT_EQ(ov_test::image_difference(m, before), "");
  }
  // The front end's preparation also needs its permission.
  MemoriaJogo m = ov_test::mission_ready_image(3);
  // The path is the right one, so the refusal comes from the false permission alone.
  EXPECT_FALSE(*mc::advance_after_victory(m, mc::same_path_if(path(m, 4), false)));
  // The refused call left the number at 4. Without this reset the next call would look for mission
  // 5's path and refuse mission 4's for the wrong reason.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kMissionNumber, 3));
  EXPECT_TRUE(*mc::advance_after_victory(m, mc::same_path_if(path(m, 4), true)));
}

// --- Computer players' research catch-up ----------------------------------------------------

MemoriaJogo catch_up_image(u8 mission, u8 count) {
  MemoriaJogo m = ov_test::mission_ready_image(mission);
  // All 120 items, 30 in each of 4 branches, are made alike. Whichever item the catch-up takes,
  // its one visible effect is then the advance of the player's research, with no bonus written
  // elsewhere.
  for (u32 b = 0; b < 4; ++b) {
    for (u32 k = 0; k < 30; ++k) {
      const u32 at = mr::item(b, k);
      EXPECT_TRUE(m.set_u8(at + ov_core::research_item::kKind.offset, 1));  // a unit bonus of kind 13: nothing written
      EXPECT_TRUE(m.set_u8(at + ov_core::research_item::kSubKind.offset, 13));
      EXPECT_TRUE(m.set_u8(at + ov_core::research_item::kAppearance.offset, 1));
    }
  }
  const u32 players = m.u32(ov_core::memory_map::kPlayerRecordsCurrent).value();
  // Byte 1 of each 20-byte player record tells who plays. Player 2 alone gets the value 2, which
  // the catch-up takes for a computer player.
  for (u32 p = 0; p < 4; ++p) EXPECT_TRUE(m.set_u8(players + 20 * p + 1, p == 2 ? 2 : 1));
  // The count is the number of times the catch-up is repeated, not the number of items gained, as
  // the cap can stop it earlier.
  EXPECT_TRUE(m.set_u8(ov_core::memory_map::kInventionCount, count));
  EXPECT_TRUE(m.set_u8(mr::research(2) + ov_core::player_research::kBranch.offset, 1));
  EXPECT_TRUE(m.set_u8(mr::research(1) + ov_core::player_research::kBranch.offset, 1));
  // Players 1 and 2 share the same branch, the same starting value 4 and the same cap of 6. Who
  // plays them is then the only planted difference that can make their results differ.
  EXPECT_TRUE(m.set_u8(ov_core::memory_map::kResearchCaps + 1, 6));
  EXPECT_TRUE(m.set_u8(mr::research(2) + 1, 4));
  EXPECT_TRUE(m.set_u8(mr::research(1) + 1, 4));
  return m;
}

TEST(AdjustAiResearch, ComputerPlayersCatchUpToTheirCap) {
  MemoriaJogo m = catch_up_image(3, 3);
  ASSERT_TRUE(mc::adjust_ai_research(m));
  // Three repetitions start from 4: the first gives 5, the second 6, and the third finds the cap
  // of 6 reached.
  EXPECT_EQ(m.u8(mr::research(2) + 1).value(), 6) << "two items, the third repetition at the cap does nothing";
  EXPECT_EQ(m.u8(mr::research(1) + 1).value(), 4) << "player 1 is not a computer player";
}

TEST(AdjustAiResearch, NoCatchUpBeforeMissionThree) {
  // A count of 200 leaves no doubt that something would be written if the mission were not tested
  // first. The same setup with mission 3 does advance, so the threshold lies between 2 and 3.
  MemoriaJogo m = catch_up_image(2, 200);
  const MemoriaJogo before = m.clone();
  ASSERT_TRUE(mc::adjust_ai_research(m));
  EXPECT_EQ(ov_test::image_difference(m, before), "");
}

// --- Best units -----------------------------------------------------------------------------

TEST(StoreExperience, KeepsTheFiveMostExperiencedUnitsOfEachPlayer) {
  MemoriaJogo m = ov_test::mission_ready_image(4);
  const u8 exp[] = {10, 20, 30, 40, 50, 60};
  // Six units compete for five pairs: type 1 has experience 10, type 2 has 20, and so on up to
  // type 6 with 60.
  for (u32 i = 0; i < 6; ++i) live_unit(m, i, 2, static_cast<u8>(i + 1), exp[i]);
  live_unit(m, 6, 1, 9, 0);      // no experience: never kept
  live_unit(m, 7, 1, 8, 99, 4);  // state 4: left out
  live_unit(m, 8, 1, 7, 99, 0);  // empty slot
  live_unit(m, 9, 3, 3, 5);
  live_unit(m, 10, 3, 4, 5);  // equal experience: the lowest free slot
  ASSERT_TRUE(mc::store_experience(m));
  // The first five units fill the pairs in order. The sixth, with 60, then replaces the weakest,
  // the 10 in pair 0. The pairs are not sorted, so {6, 60} stands before {2, 20}.
  EXPECT_EQ(slots(m, 2), (std::vector<std::pair<u8, u8>>{{6, 60}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}));
  // Each of player 1's three units fails for a reason of its own, experience 0, state 4 or state
  // 0, so all five pairs stay unused even though two of the units have experience 99.
  EXPECT_EQ(slots(m, 1), (std::vector<std::pair<u8, u8>>(5, {255, 0})));
  EXPECT_EQ(slots(m, 3), (std::vector<std::pair<u8, u8>>{{3, 5}, {4, 5}, {255, 0}, {255, 0}, {255, 0}}));
  EXPECT_EQ(slots(m, 0), (std::vector<std::pair<u8, u8>>(5, {255, 0})));
}

TEST(StoreExperience, OwnersPastThePlayersAreRefusedOnlyWhenTheyWouldBeStored) {
  // Legacy behaviour: a unit of owner 4 without experience reads the bytes
  // after the slots and stores nothing.
  MemoriaJogo m = ov_test::mission_ready_image(4);
  // Owner 4's pairs would begin at 10 * 4 = 40, just after the table of four players. Zeros there
  // give the read past the table known values, so an experience of 0 has nothing to beat.
  ASSERT_TRUE(m.write(ov_core::memory_map::kBestUnits + 40, ov_core::Bytes(10, 0)));
  live_unit(m, 0, 4, 2, 0);
  ASSERT_TRUE(mc::store_experience(m));
  // With experience it would be written past the table.
  live_unit(m, 0, 4, 2, 9);
  const MemoriaJogo before = m.clone();
  const auto r = mc::store_experience(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::unported_callee("Store experience owner outside the best-unit slots", 0x4E19EC));
  // The refusal must come before the write: the ten bytes after the table are compared with the
  // copy taken just before the call.
  EXPECT_EQ(m.read_copy(ov_core::memory_map::kBestUnits + 40, 10).value(),
            before.read_copy(ov_core::memory_map::kBestUnits + 40, 10).value());
}

// --- Stored records -----------------------------------------------------------------------------

TEST(StorePlayers, CopiesAlliancesAndSympathiesOnly) {
  MemoriaJogo m = ov_test::mission_ready_image(4);
  // Both tables are reached through pointers held in the image, so the test follows them instead
  // of assuming fixed addresses.
  const u32 current = m.u32(ov_core::memory_map::kPlayerRecordsCurrent).value();
  const u32 stored = m.u32(ov_core::memory_map::kPlayerRecordsStored).value();
  for (u32 p = 0; p < 5; ++p) {
    // Every byte of the five records gets a value of its own, from 1 to 100, so a byte copied to
    // the wrong player or offset is noticed.
    for (u32 b = 0; b < 20; ++b) ASSERT_TRUE(m.set_u8(current + 20 * p + b, static_cast<u8>(1 + 20 * p + b)));
  }
  // 0xEE is 238, above any planted value, so a stored byte that still holds it was not written.
  ASSERT_TRUE(m.write(stored, ov_core::Bytes(100, 0xEE)));
  ASSERT_TRUE(mc::store_players(m));
  for (u32 p = 0; p < 5; ++p) {
    for (u32 b = 0; b < 20; ++b) {
      // Byte 6 and bytes 12 to 19 of the first four records are copied; the fifth record is not.
      // For player 1, byte 6 must arrive as 1 + 20 + 6 = 27, while byte 7 must still be 0xEE.
      const bool copied = p < 4 && (b == 6 || (b >= 12 && b < 20));
      EXPECT_EQ(m.u8(stored + 20 * p + b).value(), copied ? 1 + 20 * p + b : 0xEE) << p << " " << b;
    }
  }
  // Research is stored differently from the players: the block of 64 bytes is copied whole,
  // without picking fields.
  ASSERT_TRUE(m.write(ov_core::memory_map::kResearch, ov_core::Bytes(64, 3)));
  ASSERT_TRUE(mc::store_research(m));
  EXPECT_EQ(m.read_copy(ov_core::memory_map::kStoredResearch, 64).value(), ov_core::Bytes(64, 3));
}

}  // namespace

}  // namespace mission_campaign_test
