/*
 * Calls game routines by name on a small hand-made memory image and checks which provider answers,
 * by its result or by the exact error it returns. Most cases go through frame::call, which passes
 * a name along a chain of providers; the economy provider and the projectile rules are also called
 * directly. A test plants a few bytes in the image, makes the call, then reads back the result and
 * the changed fields. Refusals come back as error values, while a call with too few argument words
 * throws.
 */
#include "frame/call_by_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/projectiles.hpp"
#include "common/session_addresses.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/projectile_record.hpp"
#include "support/fixture.hpp"
#include "util/fatal.hpp"

namespace call_by_name_test {

namespace {

using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// The legacy globals from 0x496000 to 0x520000, player records at a host
// block, and the projectile table at another.
constexpr u32 kPlayers = 0x3000000;
// The two host blocks start 0x100000 bytes apart, so the 100 bytes of player records and the 5600
// bytes of projectiles cannot overlap.
constexpr u32 kProjectiles = 0x3100000;

// Declares the three blocks and stores the addresses of the two host blocks in their legacy
// pointers, since the routines reach both tables through those pointers. The sizes give five
// player records of 20 bytes and 100 projectile records of 56 bytes. A read outside these blocks
// is an undeclared access.
MemoriaJogo game_image() {
  MemoriaJogo mem = ov_test::image_with({{0x496000, 0x8A000}, {kPlayers, 100}, {kProjectiles, 100 * 56}});
  EXPECT_TRUE(mem.set_u32(ov_common::session_addresses::kPlayerRecords, kPlayers));
  EXPECT_TRUE(mem.set_u32(0x5080F0, kProjectiles));
  return mem;
}

// Passes four zero words unless a test gives its own, so routines that read arguments do not stop
// on a missing word. Tests about missing arguments must pass an empty list explicitly.
ov_core::Result<u32> call(MemoriaJogo& mem, std::string_view name, std::vector<u32> args = {0, 0, 0, 0}) {
  return ov_core::frame::call(mem, name, args);
}

// What the economy provider returns when it is called directly with a name it does not answer.
const EngineError kEconomy = EngineError::unported_callee("Economy frame provider", 0x42C868);
// What frame::call returns when a name has gone down the whole chain unanswered.
const EngineError kChainEnd = EngineError::unported_callee("Core raid spawn provider", 0x457E6C);

// The routing shows in the error: on an almost empty image each of these routines stops in its own
// refusal, whose text and address differ from the error at the end of the chain.
TEST(FrameCall, RoutesEachPlacedNameToItsProvider) {
  struct Case {
    const char* name;
    EngineError error;
  };
  const Case cases[] = {
      // The computer-player provider; a live player's turn stops at its first kernel.
      {"iaSolver", EngineError::unported_callee("iaSolver invalid context", 0x47D314)},
      {"CalculNextReflect", EngineError::unported_callee("AI kernel x86 division fault", 0x484560)},
      {"AffGame", EngineError::unported_callee("AffGame mode", 0x4176A8)},
  };
  for (const Case& c : cases) {
    // A fresh image for each name keeps writes made before one refusal from changing the next
    // case.
    MemoriaJogo mem = game_image();
    const auto r = call(mem, c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.error().display();
  }
}

TEST(FrameCall, NamesNobodyAnswersEndAtTheLastProviderNeverUnknownRoutine) {
  const char* names[] = {
      "",
      "NoSuchRoutine",
      "missionGetNum",                // case differs
      "MissionGetNun",                // last byte differs
      "MissionGetNumX",               // longer
      "PlayerAttaqueCalculSympb",     // differs in the overlapping last word
      "EnginOccupeCase",              // answered only by the unit provider called directly
      "iagMessTestSendMessageEngin",  // 27 bytes: never placed here
      "BagVide",                      // an economy name that frame::call does not route
  };
  // A name has to match whole, in case and in length. A near miss must not be taken for its
  // neighbour, and it ends in the same error as the empty name.
  for (const char* name : names) {
    MemoriaJogo mem = game_image();
    const auto r = call(mem, name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), kChainEnd) << name << ": " << r.error().display();
  }
}

// With seed 2 the generator answers 2 * 16807 = 33614. GameNextFrame returns 0 and shows its
// effect only in the tick counter, which goes from 41 to 42.
TEST(FrameCall, OtherNamesAreAnsweredDownTheChain) {
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kRandomSeed, 2));
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kGameTick, 41));
  EXPECT_EQ(*call(mem, "Random"), 33614u);  // the core provider's generator
  EXPECT_EQ(*call(mem, "GameNextFrame"), 0u);
  EXPECT_EQ(*mem.u32(ov_core::memory_map::kGameTick), 42u);
}

TEST(FrameCall, MissionGetNumAnswersAsTheCoreProviderDoes) {
  // The mission byte in the low half, the upper half of eax kept; without an
  // argument (as the tick asks) eax counts as 0.
  struct Case {
    std::vector<u32> args;
    u32 result;
  };
  const Case cases[] = {{{}, 7}, {{0}, 7}, {{0xFF}, 7}, {{0x10000}, 0x10007}, {{0xABCD1234}, 0xABCD0007}};
  // One image serves all the cases because the answer depends on the stage byte and the argument
  // alone. For 0xABCD1234 the low half is replaced by 0x0007 and the upper half stays, giving
  // 0xABCD0007; for 0xFF nothing of the argument is left.
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u8(ov_common::session_addresses::kStageNumber, 7));
  for (const Case& c : cases) {
    EXPECT_EQ(*call(mem, "MissionGetNum", c.args), c.result) << c.args.size();
    // The direct call must agree with the routed one, so the argument words have to reach the core
    // provider unchanged, the empty list included.
    EXPECT_EQ(*ov_core::core_routines::call(mem, "MissionGetNum", c.args), c.result) << c.args.size();
  }
  // A single declared byte, left at zero, is enough for the routine to answer 0.
  MemoriaJogo no_mission = ov_test::image_with({{0x496FE4, 1}});
  EXPECT_EQ(*call(no_mission, "MissionGetNum"), 0u);
}

TEST(FrameCall, AnswersItsOwnNamesFromTheImage) {
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kEventRunning, 1));
  EXPECT_EQ(*call(mem, "EvenementEnCours"), 1u);
}

TEST(FrameCall, InputSendIsANoOpOutsideANetworkGame) {
  MemoriaJogo mem = game_image();
  // The whole image is compared with this copy, so a stray write anywhere in it would show, not
  // just one in the input fields.
  const MemoriaJogo before = mem;
  EXPECT_EQ(*call(mem, "InputSend"), 0u);
  EXPECT_EQ(mem, before);

  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kNetworkByte, 1));
  EXPECT_EQ(call(mem, "InputSend").error(), EngineError::unported_callee("InputSend network", 0x45ECAC));
}

// The type is the second byte of a 20-byte player record, so player 2's lies at offset 41.
TEST(FrameCall, RoutesPlayerGetTypeToTheEconomyProvider) {
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u8(kPlayers + 20 * 2 + 1, 2));
  ASSERT_TRUE(mem.set_u8(kPlayers + 20 * 1 + 1, 1));
  EXPECT_EQ(*call(mem, "PlayerGetType", {2}), 2u);
  EXPECT_EQ(*call(mem, "PlayerGetType", {0xFF01}), 1u);  // low byte only
  // Player 7's record would start at offset 140, past the 100 declared bytes, so reading it would
  // fail instead of giving 2.
  EXPECT_EQ(*call(mem, "PlayerGetType", {7}), 2u);       // no read above player 3
}

TEST(FrameCall, RoutesTheTickEconomyNamesToTheEconomyProvider) {
  // An image on which each economy routine of the tick ends in its own refusal.
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kSweepRow, 300));           // crop-field sweep row past the map
  ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kSweepPeriod, 0));          // crop-field sweep period 0
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kLocalPlayer, 6));           // local player past the resource table
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kResearch + 4, 7));          // player 0 researching a fifth branch
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kContactPlayer, 9));         // player 0 trading with a tenth player
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kAttackCounters + 4, 3));   // player 0 attacked player 1
  ASSERT_TRUE(mem.set_u32(ov_core::memory_map::kAllianceContact + 8, 5));  // an alliance proposal waiting
  const std::pair<const char*, EngineError> refusals[] = {
      {"UpdateChamp", EngineError::unported_callee("UpdateChamp row outside captured grid", 0x478806)},
      {"SetUpdateChamp", EngineError::unported_callee("SetUpdateChamp division by zero", 0x475328)},
      {"CalculMatiere",
       EngineError::unported_callee("CalculMatiere local player outside the resource table", 0x42C868)},
      {"RechercheCalcul", EngineError::unported_callee("RechercheCalcul branch outside the research record", 0x42C868)},
      {"CalculCompteurMarche",
       EngineError::unported_callee("CalculCompteurMarche player outside the trade tables", 0x466E1A)},
      {"CalculCompteurProposition",
       EngineError::unported_callee("CalculCompteurProposition player outside the trade tables", 0x466EE1)},
  };
  // Each refusal runs on a copy, because the calls after the loop still need the planted counters
  // as they were set.
  for (const auto& [name, error] : refusals) {
    MemoriaJogo copy = mem;
    const auto r = call(copy, name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), error) << name << ": " << r.error().display();
  }
  // These two succeed and differ in effect: the attack counter goes from 3 straight to 0, while
  // the waiting proposal only counts down from 5 to 4.
  EXPECT_EQ(*call(mem, "PlayerAttaqueCalculSympa"), 0u);  // frame 0: the attack counters start again
  EXPECT_EQ(*mem.u32(ov_core::memory_map::kAttackCounters + 4), 0u);
  EXPECT_EQ(*call(mem, "PlayerInitAllianceCompteur"), 0u);
  EXPECT_EQ(*mem.u32(ov_core::memory_map::kAllianceContact + 8), 4u);
}

// A missing word is the caller's mistake, not a state of the game, so it throws Fatal instead of
// coming back as an error value that a caller could pass on.
TEST(FrameCall, TooFewArgumentWordsIsAProgrammingError) {
  MemoriaJogo mem = game_image();
  EXPECT_THROW((void)call(mem, "InputGame", {}), ov_core::Fatal);
  EXPECT_THROW((void)call(mem, "TestFinDeMission", {}), ov_core::Fatal);
  EXPECT_THROW((void)call(mem, "PlayerGetType", {}), ov_core::Fatal);
}

// --- ProjectileCalcul -----------------------------------------------------------

u32 record(u32 i) { return kProjectiles + 56 * i; }

TEST(ProjectileCalcul, AnimatesEachKindByItsRule) {
  struct Case {
    u8 kind;
    u8 frame;
    u8 counter;
    u8 expected;
  };
  // Some kinds take the frame from the counter, some advance the stored frame and some leave it
  // alone. Kind 23 with counter 7 gives 7 whatever its frame, kind 6 goes from 9 to 10, and kind
  // 29 goes from 19 back to 12 but from 25 to 6. Kind 18 wraps from 255 to 0.
  const Case cases[] = {
      {1, 2, 3, 1},   {5, 0, 0xFF, 3}, {17, 3, 1, 0}, {20, 6, 3, 1},   {23, 0, 7, 7},   {18, 255, 0, 0}, {19, 4, 9, 5},
      {6, 9, 0, 10},  {34, 0, 0, 1},   {24, 1, 0, 2}, {29, 11, 0, 12}, {29, 19, 0, 12}, {30, 12, 0, 13}, {30, 0, 0, 1},
      {29, 25, 0, 6}, {0, 9, 5, 9},    {9, 9, 5, 9},  {13, 4, 5, 4},   {35, 4, 5, 4},   {255, 4, 5, 4},
  };
  MemoriaJogo mem = game_image();
  const u8 counter = 0x21;  // the frame counter's low byte
  // The upper bytes are set to something other than zero so that a rule using more than the low
  // byte would give a different frame.
  ASSERT_TRUE(mem.set_u32(ov_common::session_addresses::kFrameCounter, 0x12345600u | counter));
  u32 i = 0;
  for (const Case& c : cases) {
    // Case i goes into record i, with the kind in the first byte of the record. All the cases then
    // run in one pass of the routine.
    ASSERT_TRUE(mem.set_u8(record(i), c.kind));
    ASSERT_TRUE(mem.set_u8(record(i) + ov_core::projectile::kFrame.offset, c.frame));
    ++i;
  }
  EXPECT_EQ(*ov_core::frame::call(mem, "ProjectileCalcul", {}), 0u);
  i = 0;
  for (const Case& c : cases) {
    // No value from next_frame means that the kind is not animated, so the stored frame must
    // survive; value_or turns that into the expected number.
    const auto expected = ov_core::projectiles::next_frame(c.kind, c.frame, counter);
    EXPECT_EQ(*mem.u8(record(i) + ov_core::projectile::kFrame.offset), expected.value_or(c.frame))
        << int(c.kind) << "/" << int(c.frame);
    // The rule itself with the case's own counter.
    EXPECT_EQ(ov_core::projectiles::next_frame(c.kind, c.frame, c.counter).value_or(c.frame), c.expected)
        << int(c.kind) << "/" << int(c.frame);
    ++i;
  }
}

// Entry n of the list is the frame after n + 1 steps from 0. Entry 11 is therefore 12, entry 18 is
// 19, entry 19 is back at 12, and eight steps later entry 27 is 12 again.
TEST(ProjectileCalcul, LegacyFramesOfKinds29And30CycleTwelveToNineteen) {
  u8 f = 0;
  std::vector<u8> seen;
  for (int n = 0; n < 30; ++n) {
    f = *ov_core::projectiles::next_frame(29, f, 0);
    seen.push_back(f);
  }
  EXPECT_EQ(seen[11], 12);
  EXPECT_EQ(seen[18], 19);
  EXPECT_EQ(seen[19], 12);
  EXPECT_EQ(seen[27], 12);
}

TEST(ProjectileCalcul, InactiveProjectilesOnlyChangeTheirFrames) {
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u8(record(3), 6));
  ASSERT_TRUE(mem.set_u8(record(3) + ov_core::projectile::kFrame.offset, 4));
  // The changes are gathered between begin and commit, so they have to be read before the commit.
  mem.begin();
  EXPECT_EQ(*ov_core::projectiles::calcul(mem), 0u);
  const auto changes = mem.changes();
  mem.commit();
  // Exactly one changed byte for the whole table: the other records have kind 0, which has no
  // animation, and nothing moves a projectile that is not active.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].first, record(3) + 24);
  EXPECT_EQ(*mem.u8(record(3) + ov_core::projectile::kFrame.offset), 5);
}

TEST(ProjectileCalcul, NewProjectilesAreNotMovedAndLoseTheirFlag) {
  MemoriaJogo mem = game_image();
  ASSERT_TRUE(mem.set_u8(record(0) + ov_core::projectile::kActive.offset, 1));
  ASSERT_TRUE(mem.set_u8(record(0) + ov_core::projectile::kNew.offset, 1));
  // First pass skips the new record and clears its flag; the later passes
  // step it (kind 0 does nothing).
  EXPECT_TRUE(ov_core::projectiles::calcul(mem).has_value());
  EXPECT_EQ(*mem.u8(record(0) + ov_core::projectile::kNew.offset), 0);
  EXPECT_EQ(*mem.u8(record(0) + ov_core::projectile::kActive.offset), 1);
}

// The pointer leads to an address outside the declared blocks. The error names its first byte, so
// the routine must hand on the failed read instead of treating the table as empty.
TEST(ProjectileCalcul, MissingTableIsAMemoryError) {
  MemoriaJogo mem = ov_test::image_with({{0x5080F0, 4}, {0x508F7C, 4}});
  ASSERT_TRUE(mem.set_u32(0x5080F0, 0x7000000));
  EXPECT_EQ(ov_core::projectiles::calcul(mem).error(), EngineError::undeclared_access(0x7000000, 1));
}

// --- Economy provider -------------------------------------------------------------

namespace economy = ov_core::economy;

TEST(EconomyProvider, QueriesReadTheirLegacyFields) {
  MemoriaJogo mem = game_image();
  // Bit n of this byte stands for an alliance with player n. A player also counts as allied with
  // itself, even player 9, who has no record.
  ASSERT_TRUE(mem.set_u8(kPlayers + 20 * 1 + 6, 0b0101));  // player 1 allied with 0 and 2
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kFirstPlayerColours + 3, 9));
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kStructureTable + 276 * 5 + 8, 14));
  ASSERT_TRUE(mem.set_u8(ov_core::memory_map::kInventionCount + 2, 6));
  // BagVide takes an address as its argument. 0x3000050 is offset 80 of the player block, the
  // start of the fifth record, which no other case here uses.
  ASSERT_TRUE(mem.set_u16(0x3000050, 0x0300));
  struct Case {
    const char* name;
    std::vector<u32> args;
    u32 result;
  };
  const Case cases[] = {
      {"PlayerEstAllie", {1, 0}, 1},
      {"PlayerEstAllie", {1, 2}, 1},
      {"PlayerEstAllie", {1, 3}, 0},
      {"PlayerEstAllie", {3, 3}, 1},
      {"PlayerEstAllie", {9, 9}, 1},
      {"PlayerEstAllie", {1, 5}, 0},
      {"PlayerEstAllie", {0x101, 0x200}, 1},  // low bytes: 1 and 0
      {"PlayerGetColor", {3}, 9},
      {"PlayerGetColor", {200}, 30},
      {"BatimentGetType", {0x10005}, 14},
      {"RechercheGetNbInvention", {2}, 6},
      {"BagVide", {0x3000050}, 0x0300},
      {"BagVide", {0x3000060}, 1},
  };
  for (const Case& c : cases) {
    const auto r = economy::call(mem, c.name, c.args);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.result) << c.name << " " << c.args[0];
  }
}

TEST(EconomyProvider, TestRessourceComparesResources1Then2Then0) {
  MemoriaJogo mem = game_image();
  // A player's stock takes 32 bytes and a resource 8, with the amount at +2. The ASSERT inside
  // leaves only this lambda, not the test.
  auto stock = [&](u32 p, u32 r, u16 v) {
    ASSERT_TRUE(mem.set_u16(ov_core::memory_map::kPlayerStock + 32 * p + 8 * r + 2, v));
  };
  stock(1, 0, 30);
  stock(1, 1, 10);
  stock(1, 2, 20);
  struct Case {
    u32 a, b, c, result;
  };
  // The words after the player are the needs for resources 1, 2 and 0, held here as 10, 20 and 30.
  // Having exactly enough passes and one more fails. 0x1000A counts as 10, since only the low half
  // is compared.
  const Case cases[] = {{10, 20, 30, 1}, {11, 0, 0, 0}, {0, 21, 0, 0}, {0, 0, 31, 0}, {0x1000A, 0, 0, 1}};
  for (const Case& c : cases) {
    const std::vector<u32> args = {1, c.a, c.b, c.c};
    EXPECT_EQ(*economy::call(mem, "TestRessource", args), c.result) << c.a << " " << c.b << " " << c.c;
  }
}

TEST(EconomyProvider, BonusReadsTheFieldOfEachKind) {
  MemoriaJogo mem = game_image();
  const u32 rec = 0x4DFBA0 + 468 * 2 + 18 * 7;
  // Each byte holds 0x10 plus its own offset, so a result tells where it was read: 0x1B is the
  // byte at 11, and 0x1514 is the little-endian word at 4.
  for (u32 i = 0; i < 18; ++i) ASSERT_TRUE(mem.set_u8(rec + i, static_cast<u8>(0x10 + i)));
  struct Case {
    u8 kind;
    u32 expected;
  };
  const Case cases[] = {{0, 0x1110}, {1, 0x1B}, {2, 0x12}, {3, 0x1514}, {4, 0x16},  {5, 0x1918}, {6, 0x1A},
                        {7, 0x1C},   {8, 77},   {9, 0x1E}, {10, 0x21},  {11, 0x1F}, {12, 0x20},  {13, 77}};
  for (const Case& c : cases) {
    EXPECT_EQ(*economy::bonus(mem, 2, 7, c.kind, 77), c.expected) << int(c.kind);
    const std::vector<u32> args = {0x302, 0x107, c.kind, 77};
    EXPECT_EQ(*economy::call(mem, "BonusGetValEngin", args), c.expected) << int(c.kind);
  }
  // A player past the fourth gets 0 and not the fallback 77, even for kind 8, which answers 77 for
  // a valid player.
  EXPECT_EQ(*economy::bonus(mem, 4, 7, 0, 77), 0u);
  EXPECT_EQ(*economy::bonus(mem, 200, 7, 8, 77), 0u);
}

TEST(EconomyProvider, ResetTableauHangarEmptiesTheFourHangarLists) {
  MemoriaJogo mem = game_image();
  EXPECT_EQ(*economy::call(mem, "ResetTableauHangar", {}), 0u);
  for (u32 p = 0; p < 4; ++p) {
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(*mem.u16(ov_core::memory_map::kHangarLists + 20 * p + 2 * i), 0xFFFF);
  }
  // The lists take 4 * 20 = 80 bytes; the word right after them must stay 0, or the loop has run
  // too far.
  EXPECT_EQ(*mem.u16(ov_core::memory_map::kHangarLists + 80), 0);
}

// The empty argument list is the point: the name has to be turned down before an argument is
// looked at, or the call would throw instead of returning the error.
TEST(EconomyProvider, UnansweredNamesFailWithoutReadingArguments) {
  MemoriaJogo mem = game_image();
  const char* names[] = {"", "Random", "bagVide", "BatimentNextEtape:productionX", "BatimentNextEtape", "getMeteo"};
  for (const char* name : names) {
    EXPECT_EQ(economy::call(mem, name, {}).error(), kEconomy) << name;
  }
}

}  // namespace

}  // namespace call_by_name_test
