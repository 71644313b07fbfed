// Difficulty on a stage loaded from the synthetic CD: the scale of amounts,
// normal leaving the stage byte for byte as loaded, easy and hard raids and
// starting resources, and the refusals that leave the world as it was.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "mission/mission_difficulty.hpp"
#include "mission/mission_entry.hpp"
#include "mission/mission_load.hpp"
#include "state/memory_map.hpp"
#include "state/spot_record.hpp"
#include "support/world_fixture.hpp"
#include "testkit/synthetic_cd.hpp"

namespace mission_difficulty_test {

namespace {

namespace df = ov_core::difficulty;
namespace me = ov_core::mission_entry;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
using ov_core::world::Clock;
using ov_core::world::World;

// Built on the first call and shared by the tests of this file, so the disc is put together once.
// It is const because a change made by one test would reach the others.
const ov_test::SyntheticCd& cd() {
  static const ov_test::SyntheticCd c = ov_test::synthetic_cd();
  return c;
}

// Loading a stage is done once for the whole file. Tests work on clones, so that what one of them
// plants or scales does not appear in the next.
const MemoriaJogo& stage() {
  static const MemoriaJogo image = [] {
    auto m = me::load_stage(cd().files(), {}, ov_core::stage_name::Stage{false, 0, 1}, cd().monde01, cd().monstre,
                            cd().textes);
    // The lambda has to return an image and everything below depends on it, so a failed load ends
    // the process here instead of letting each test fail on its own.
    if (!m) std::abort();
    return std::move(*m);
  }();
  return image;
}

// Address of raid entry i in the table of spots, whose entries are df::kEntrySize bytes apart.
u32 entry(u32 i) { return ov_core::memory_map::kSpots + df::kEntrySize * i; }
// Each player has 32 bytes of stock and each kind 8 of them, so kind 2 of player 1 is at offset 32
// + 16 = 48.
u32 resource(u32 p, u32 kind) { return ov_core::memory_map::kPlayerStock + 32 * p + 8 * kind; }

// One raid entry as a test states it. A word of 0xFFFF means no entry point, bit g of the mask
// allows group g, and current is the chosen group. The counter must be 0 for a raid that the
// difficulty is to change.
struct Raid {
  u16 word, mask, period;
  u8 current;
  u32 counter;
};

// The loaded stage with raids, group totals and the local player's resources.
MemoriaJogo planted(const std::vector<Raid>& raids, std::array<u16, 3> amounts = {100, 1, 50000}) {
  MemoriaJogo m = stage().clone();
  // The count covers just the planted raids, so entries of the loaded stage beyond them play no
  // part.
  EXPECT_TRUE(m.set_u16(ov_core::memory_map::kSpotCount, static_cast<u16>(raids.size())));
  for (u32 i = 0; i < raids.size(); ++i) {
    EXPECT_TRUE(m.set_u16(entry(i) + ov_core::spot::kCell.offset, raids[i].word));
    EXPECT_TRUE(m.set_u16(entry(i) + ov_core::spot::kMask.offset, raids[i].mask));
    EXPECT_TRUE(m.set_u16(entry(i) + ov_core::spot::kPeriod.offset, raids[i].period));
    EXPECT_TRUE(m.set_u8(entry(i) + ov_core::spot::kGroup.offset, raids[i].current));
    EXPECT_TRUE(m.set_u32(entry(i) + ov_core::spot::kLastRaid.offset, raids[i].counter));
  }
  // The amounts go to the player the stage names as local, read from the image, because that is
  // the player whose stock the difficulty scales.
  const u8 o = m.u8(ov_core::memory_map::kLocalPlayer).value();
  for (u8 k = 0; k < 3; ++k) EXPECT_TRUE(df::set_matiere(m, {k, o, amounts[k]}));
  return m;
}

// Clears the group, then splits the total over two of its bytes far apart, 3 and 20. A total of 7
// becomes 3 and 4, so the right sum is found only if both places are counted.
void group_total(MemoriaJogo& m, u32 g, u32 total) {
  ASSERT_TRUE(m.write(ov_core::memory_map::kRaids + df::kGroupSize * g, ov_core::Bytes(df::kGroupSize, 0)));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kRaids + df::kGroupSize * g + 3, static_cast<u8>(total / 2)));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kRaids + df::kGroupSize * g + 20, static_cast<u8>(total - total / 2)));
}

// Takes over the image and makes a world that carries the stage-start marker, at tick 0. The
// difficulty accepts no world without that marker, which is why World::load is not used here.
World fresh(MemoriaJogo m) {
  auto w = df::load_fresh(std::move(m), Clock{0, 0, 30});
  if (!w) ADD_FAILURE() << w.error().display();
  return std::move(*w);
}

TEST(DifficultyScale, NeverTurnsAnAmountIntoZero) {
  struct Case {
    u16 amount;
    u32 level;
    u16 scaled;
  };
  // Level 0 gives three halves and level 2 three quarters, rounded down: 100 becomes 150 or 75. A
  // nonzero amount stays at least 1, as 1 * 3/4 would be 0, and 50000 * 3/2 = 75000 is held at
  // 65535. Zero stays zero.
  for (const Case c : {Case{1, 0, 1}, Case{1, 2, 1}, Case{2, 2, 1}, Case{50000, 0, 65535}, Case{0, 0, 0}, Case{0, 2, 0},
                       Case{100, 0, 150}, Case{100, 2, 75}}) {
    const u32 d = c.level == 0 ? 2 : 4;
    const u32 s = c.level == 0 ? 1 : 2;
    EXPECT_EQ(df::scale(c.amount, d, s), c.scaled) << c.amount << " at level " << c.level;
  }
}

TEST(Difficulty, NormalLeavesTheStageByteForByte) {
  World w = fresh(planted({{0, 0x24, 90, 2, 0}}));
  const MemoriaJogo before = w.memory().clone();
  // The revision is kept as well as the memory, since normal must not even count as a change of
  // the world.
  const auto revision = w.revision();
  ASSERT_TRUE(df::apply(w, df::kNormal));
  EXPECT_EQ(ov_test::image_difference(w.memory(), before), "");
  EXPECT_TRUE(w.memory() == before);
  EXPECT_EQ(w.revision(), revision);
  // Normal writes nothing to memory but still uses up the marker. The choice of a level can be
  // made once, so the second call below is refused although the first changed no byte.
  EXPECT_FALSE(w.stage_start()) << "no longer fresh";
  const auto again = df::apply(w, df::kNormal);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), EngineError::unported_callee("Difficulty requires fresh stage before frame0", 0x47AC30));
}

TEST(Difficulty, EasyShortensRaidsSendsTheSmallestGroupAndGivesMore) {
  // Each entry covers a case: current group 2 in the mask, current group 15 not in it, period 0,
  // no entry point and an empty mask. The counters 77 and 5 sit on entries that are skipped, so
  // they do not bring the refusal for started timers.
  MemoriaJogo m = planted({{0, (1 << 2) | (1 << 5), 90, 2, 0},
                           {0, (1 << 2) | (1 << 5), 91, 15, 0},
                           {0, (1 << 7), 0, 9, 77},  // period 0: left alone
                           {0xFFFF, 3, 50, 0, 5},    // no entry point
                           {0, 0, 40, 3, 0}});
  // Group 5 with a total of 3 is smaller than group 2 with 7, so a mask that allows both must be
  // reduced to bit 5.
  group_total(m, 2, 7);
  group_total(m, 5, 3);
  World w = fresh(std::move(m));
  ASSERT_TRUE(df::apply(w, df::kEasy));
  const MemoriaJogo& r = w.memory();
  // 90 * 3/2 = 135: easy raises the stored period.
  EXPECT_EQ(r.u16(entry(0) + ov_core::spot::kPeriod.offset).value(), 135);
  EXPECT_EQ(r.u16(entry(0) + ov_core::spot::kMask.offset).value(), 1 << 5);
  // The current group was 2, which the reduced mask no longer allows, so it has to move to 5
  // together with the mask.
  EXPECT_EQ(r.u8(entry(0) + ov_core::spot::kGroup.offset).value(), 5);
  // The search goes up from 15, passes the top of the 16-bit mask and starts again from the
  // bottom, where it meets bit 5.
  EXPECT_EQ(r.u8(entry(1) + ov_core::spot::kGroup.offset).value(), 5) << "15 is not in the mask: the next one after it";
  EXPECT_EQ(r.u16(entry(2) + ov_core::spot::kMask.offset).value(), 1 << 7);
  EXPECT_EQ(r.u16(entry(2) + ov_core::spot::kPeriod.offset).value(), 0);
  EXPECT_EQ(r.u16(entry(3) + ov_core::spot::kPeriod.offset).value(), 50);
  EXPECT_EQ(r.u16(entry(4) + ov_core::spot::kMask.offset).value(), 0);
  EXPECT_EQ(r.u8(entry(4) + ov_core::spot::kGroup.offset).value(), 255) << "an empty mask has no group";
  EXPECT_EQ(r.u32(ov_core::memory_map::kCaveChanceHuman).value(), 2u);
  EXPECT_EQ(r.u32(ov_core::memory_map::kCaveChanceComputer).value(), 2u);
  EXPECT_EQ(r.u32(ov_core::memory_map::kAmbushChance).value(), 1u);
  const u8 o = r.u8(ov_core::memory_map::kLocalPlayer).value();
  // The amount is held in two words of the stock record, at offsets 0 and 2, and both must be
  // scaled so that they still agree.
  EXPECT_EQ(r.u16(resource(o, 0)).value(), 150);
  EXPECT_EQ(r.u16(resource(o, 0) + 2).value(), 150);
  EXPECT_EQ(r.u16(resource(o, 1)).value(), 1);
  // 50000 * 3/2 does not fit in 16 bits; it stops at the largest value instead of wrapping round
  // to 9464.
  EXPECT_EQ(r.u16(resource(o, 2)).value(), 65535);
}

TEST(Difficulty, EasyTieTakesTheLowerGroup) {
  // The current group is 5 and both groups total 3. Group 2 must win because of its number, so
  // being the current group gives no preference in a tie.
  MemoriaJogo m = planted({{0, (1 << 2) | (1 << 5), 90, 5, 0}});
  group_total(m, 2, 3);
  group_total(m, 5, 3);
  World w = fresh(std::move(m));
  ASSERT_TRUE(df::apply(w, df::kEasy));
  EXPECT_EQ(w.memory().u16(entry(0) + ov_core::spot::kMask.offset).value(), 1 << 2);
  EXPECT_EQ(w.memory().u8(entry(0) + ov_core::spot::kGroup.offset).value(), 2);
}

TEST(Difficulty, HardLengthensRaidsKeepsGroupsAndGivesLess) {
  // No group totals are planted, since hard keeps the mask as it is and has no need to compare
  // groups. The small amounts 2 and 1 test the lower limit of the scale.
  World w = fresh(planted({{0, (1 << 2) | (1 << 5), 90, 2, 0}}, {2, 1, 100}));
  ASSERT_TRUE(df::apply(w, df::kHard));
  const MemoriaJogo& r = w.memory();
  // 90 * 3/4 = 67.5, rounded down to 67.
  EXPECT_EQ(r.u16(entry(0) + ov_core::spot::kPeriod.offset).value(), 67);
  EXPECT_EQ(r.u16(entry(0) + ov_core::spot::kMask.offset).value(), (1 << 2) | (1 << 5));
  EXPECT_EQ(r.u32(ov_core::memory_map::kCaveChanceHuman).value(), 10u);
  EXPECT_EQ(r.u32(ov_core::memory_map::kAmbushChance).value(), 4u);
  const u8 o = r.u8(ov_core::memory_map::kLocalPlayer).value();
  // 2 * 3/4 = 1.5 becomes 1, and the 1 in the next kind stays 1 because a nonzero amount does not
  // fall to 0.
  EXPECT_EQ(r.u16(resource(o, 0)).value(), 1);
  EXPECT_EQ(r.u16(resource(o, 1)).value(), 1);
  EXPECT_EQ(r.u16(resource(o, 2)).value(), 75);
}

TEST(Difficulty, RefusalsLeaveTheWorldAndItsMarkerAsTheyWere) {
  // Each case breaks one precondition in an otherwise acceptable image before the world is made,
  // so the expected error can have one cause.
  struct Case {
    std::string what;
    std::function<void(MemoriaJogo&)> spoil;
    EngineError error;
  };
  const std::vector<Case> cases = {
      {"a started raid timer",
       [](MemoriaJogo& m) { ASSERT_TRUE(m.set_u32(entry(0) + ov_core::spot::kLastRaid.offset, 1)); },
       EngineError::unported_callee("Difficulty requires unstarted raid timers", 0x47ACC0)},
      {"too many raids", [](MemoriaJogo& m) { ASSERT_TRUE(m.set_u16(ov_core::memory_map::kSpotCount, 101)); },
       EngineError::unported_callee("Difficulty raid count exceeds original table", 0x47AC30)},
      {"a local player past the resource table",
       [](MemoriaJogo& m) { ASSERT_TRUE(m.set_u8(ov_core::memory_map::kLocalPlayer, 4)); },
       EngineError::unported_callee("Difficulty local player outside resource table", 0x46799C)},
      {"a spent resource",
       [](MemoriaJogo& m) {
         // Kind 1 is spoiled rather than kind 0, so that scaling kind by kind while checking would
         // already have changed kind 0 before the refusal. The snapshot below would then differ.
         const u8 o = m.u8(ov_core::memory_map::kLocalPlayer).value();
         ASSERT_TRUE(m.set_u16(resource(o, 1), 0));
       },
       EngineError::unported_callee("Difficulty requires initial resource balances", 0x46799C)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = planted({{0, 1, 90, 0, 0}});
    c.spoil(m);
    // The spoiled image still loads as a fresh stage: these conditions are checked when the level
    // is applied, not when the world is made.
    World w = fresh(std::move(m));
    const ov_test::WorldSnapshot before = ov_test::snapshot(w);
    const auto r = df::apply(w, df::kHard);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << c.what << ": kind 0 not scaled either";
    // A refusal keeps the marker, unlike a successful call, so the world still counts as a stage
    // that has not begun.
    EXPECT_TRUE(w.stage_start()) << c.what;
  }
}

TEST(Difficulty, OnlyAFreshStageTakesIt) {
  // The first member of the clock is the tick. At tick 1 the world is refused when it is made,
  // before any level comes into it.
  const auto late = df::load_fresh(stage().clone(), Clock{1, 0, 30});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), EngineError::unported_callee("Difficulty fresh import requires tick zero", 0x47AC30));
  World w = fresh(stage().clone());
  // The same rule from the other side: this world was made at tick 0, but a single tick afterwards
  // ends the time in which a level can be chosen.
  ASSERT_TRUE(w.add_ticks(1));
  EXPECT_FALSE(df::apply(w, df::kNormal)) << "a tick has passed since the stage was set up";
  World odd = fresh(stage().clone());
  EXPECT_FALSE(df::apply(odd, 3)) << "no level 3";
  // An unknown level is refused before the marker is used up.
  EXPECT_TRUE(odd.stage_start());
  // The image and the tick equal those of a fresh world. What is missing is the marker, which
  // World::load does not set.
  auto plain = World::load(stage().clone(), Clock{0, 0, 30});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(df::apply(*plain, df::kEasy)) << "a world not made fresh";
}

TEST(Difficulty, ContinuationAppliesTheLevelToTheNewWorldOnly) {
  MemoriaJogo m = planted({});
  // A continuation needs both values, the mission result and the win flag, before it accepts the
  // old world as won.
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kMissionResult, 1));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kWinFlag, 1));
  auto old = World::load(std::move(m), Clock{0, 0, 30});
  ASSERT_TRUE(old);
  const ov_test::WorldSnapshot before = ov_test::snapshot(*old);
  const auto name = me::next_name(*old);
  ASSERT_TRUE(name);
  const ov_core::Bytes path(name->begin(), name->end());
  // Two continuations start from the same old world. This works because each builds a new world
  // and leaves the old one alone, which the snapshot comparison below confirms.
  const auto normal = df::continue_victory(*old, path, cd().monde02, cd().monstre, {}, df::kNormal);
  const auto hard = df::continue_victory(*old, path, cd().monde02, cd().monstre, {}, df::kHard);
  ASSERT_TRUE(normal) << normal.error().display();
  ASSERT_TRUE(hard) << hard.error().display();
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(*old)), "");
  EXPECT_FALSE(normal->first.stage_start());
  // The continuation without a difficulty serves as the reference for normal, in memory and in
  // revision.
  const auto plain = me::continue_victory(*old, path, cd().monde02, cd().monstre, {});
  ASSERT_TRUE(plain);
  EXPECT_TRUE(normal->first.memory() == plain->first.memory()) << "normal is the legacy game byte for byte";
  EXPECT_EQ(normal->first.revision(), plain->first.revision());
  EXPECT_FALSE(hard->first.stage_start());
  const u8 o = hard->first.memory().u8(ov_core::memory_map::kLocalPlayer).value();
  // The unscaled starting amount is taken from the normal world, which holds what the stage gives,
  // so the hard amount can be checked without writing the stage's number here.
  const u16 start = normal->first.memory().u16(resource(o, 0)).value();
  EXPECT_EQ(hard->first.memory().u16(resource(o, 0)).value(), df::scale(start, 4, 2));
  EXPECT_EQ(hard->first.memory().u32(ov_core::memory_map::kCaveChanceHuman).value(), 10u);
}

}  // namespace

}  // namespace mission_difficulty_test
