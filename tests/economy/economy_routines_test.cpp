// The economy provider's queries, resource digits and player relations.
#include "economy/economy_routines.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/sympathy_event_record.hpp"
#include "support/economy_fixture.hpp"

namespace economy_routines_test {

namespace {

using namespace ov_test::economy;
using ov_core::EngineError;
namespace fe = ov_core::economy;

constexpr u32 kLocal = ov_core::memory_map::kLocalPlayer;
constexpr u32 kForceDraw = ov_core::memory_map::kEventPending;
constexpr u32 kFrame = ov_core::memory_map::kFrameCounter;

// Four records of 8 bytes make up the 32 bytes of a player. With p = 4 the address is 0x4E2F28,
// just past the four players of the table.
u32 resource_record(u32 p, u32 r) { return 0x4E2EA8 + 32 * p + 8 * r; }
u32 event_record(u32 e) { return 0x497288 + 16 * e; }

// Leaves the count of the event alone, so a test relies on the fresh image for a count that starts
// at 0.
void set_event(MemoriaJogo& mem, u32 e, ov_core::i32 change, u8 scope, u32 threshold) {
  put32(mem, event_record(e), static_cast<u32>(change));
  put8(mem, event_record(e) + ov_core::sympathy_event::kScope.offset, scope);
  put32(mem, event_record(e) + ov_core::sympathy_event::kThreshold.offset, threshold);
}

ov_core::Result<u32> call(MemoriaJogo& mem, const char* name, std::vector<u32> args = {}) {
  return fe::call(mem, name, args);
}

TEST(EconomyRoutines, QueriesAtTheirEdges) {
  MemoriaJogo mem = image();
  put8(mem, player_record(4) + ov_core::alliance::kAllies.offset, 0b10);  // the fifth record's alliance mask
  put8(mem, player_record(2) + ov_core::alliance::kAllies.offset, 0);
  // The offset matches the arguments 1, 9 and 2 of the last case below: 468 x 1, then 18 x 9 =
  // 162, then 2.
  const u32 bonus_field = 0x4DFBA0 + 468 + 162 + 2;
  put8(mem, bonus_field, 0x5A);
  struct Case {
    const char* name;
    std::vector<u32> args;
    u32 result;
  };
  // Arguments out of range give a fixed answer instead of an error: type 2 for player 7, colour 30
  // for player 200, no alliance with player 5. A player counts as its own ally whatever its mask
  // says. Player 4 has mask 0b10, so bit 1 makes it an ally of player 1. For BonusGetValEngin, a
  // first argument of 4 gives 0, while third arguments of 8 and 13 hand back the fourth argument,
  // 99.
  const Case cases[] = {
      {"PlayerGetType", {7}, 2},
      {"PlayerEstAllie", {3, 3}, 1},
      {"PlayerEstAllie", {2, 5}, 0},
      {"PlayerEstAllie", {4, 1}, 1},
      {"PlayerEstAllie", {2, 1}, 0},
      {"PlayerGetColor", {200}, 30},
      {"BonusGetValEngin", {4, 9, 2, 99}, 0},
      {"BonusGetValEngin", {1, 9, 8, 99}, 99},
      {"BonusGetValEngin", {1, 9, 13, 99}, 99},
      {"BonusGetValEngin", {1, 9, 2, 99}, 0x5A},
  };
  for (const Case& c : cases) {
    const auto r = call(mem, c.name, c.args);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.result) << c.name << " " << c.args[0] << " " << c.args[1];
  }
}

TEST(EconomyRoutines, TroopTestWalksTheCapacityNotTheCount) {
  struct Case {
    u8 type;
    u32 result;
  };
  // Of the types tried, 9, 10 and 18 count as troops. Their neighbours 11 and 17 do not, so the
  // test is not one unbroken range from 9 to 18.
  const Case cases[] = {{9, 1}, {3, 0}, {11, 0}, {17, 0}, {25, 0}, {10, 1}, {18, 1}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    set_unit(mem, 40, c.type);
    const u32 bag = structure_bag(5);
    put16(mem, bag + ov_core::bag::kCapacity.offset, 3);  // capacity 3, count 0
    // Values are 2 bytes wide and codes 1 byte, so offsets 4 and 2 both mean entry 2, the last one
    // within a capacity of 3. A walk bounded by the count of 0 would never reach it.
    put16(mem, bag + ov_core::bag::kValues.entry<0>().offset + 4, 40);
    put8(mem, bag + ov_core::bag::kCodes.entry<0>().offset + 2, 1);
    EXPECT_EQ(*call(mem, "BagContientTroupe", {bag}), c.result) << int(c.type);
    // The same question asked by structure number instead of bag address must get the same answer.
    EXPECT_EQ(*fe::troop_in_bag(mem, 5), c.result == 1) << int(c.type);
  }
  MemoriaJogo empty = image();
  EXPECT_EQ(*call(empty, "BagContientTroupe", {structure_bag(5)}), 0u);
}

// --- Resource digits ------------------------------------------------------------------

TEST(EconomyRoutines, ShownResourceRollsDigitByDigit) {
  struct Case {
    u16 shown;
    u16 stock;
    std::vector<u16> sequence;
    u32 drawn;  // calls that set the force-draw byte
  };
  // Each digit moves by one towards its own target, without carry. In these sequences a digit
  // falls on odd calls and rises on even ones: 19 first drops to 18, then its tens digit rises to
  // give 28, and the units digit needs calls 3 to 15 to come down to 1. From 0 to 1250 the three
  // digits that differ rise together to 1110 on call 2. Drawing goes on through the even call that
  // ends the last pair, hence 16 and 10.
  const Case cases[] = {
      {19, 21, {18, 28, 27, 27, 26, 26, 25, 25, 24, 24, 23, 23, 22, 22, 21, 21, 21, 21}, 16},
      {0, 1250, {0, 1110, 1110, 1220, 1220, 1230, 1230, 1240, 1240, 1250, 1250}, 10},
      {5, 5, {5, 5}, 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    put8(mem, kLocal, 2);
    const u32 rec = resource_record(2, 3);  // the fourth record of the local player rolls too
    put16(mem, rec + ov_core::stock::kShown.offset, c.shown);
    put16(mem, rec + ov_core::stock::kAmount.offset, c.stock);
    std::vector<u16> seen;
    u32 drawn_calls = 0;
    for (std::size_t i = 0; i < c.sequence.size(); ++i) {
      // Cleared before each call, so the byte read afterwards, 0 or 1, tells about that call alone
      // and can simply be added up.
      put8(mem, kForceDraw, 0);
      ASSERT_TRUE(call(mem, "CalculMatiere"));
      seen.push_back(get16(mem, rec + ov_core::stock::kShown.offset));
      drawn_calls += get8(mem, kForceDraw);
    }
    EXPECT_EQ(seen, c.sequence) << c.shown << " -> " << c.stock;
    EXPECT_EQ(drawn_calls, c.drawn);
    // Every sequence runs at least one call past the last change, by which time the roll must have
    // ended.
    EXPECT_EQ(get8(mem, rec + ov_core::stock::kRolling.offset), 0u);
  }
}

TEST(EconomyRoutines, ResourceRollOfAFifthPlayerIsRefused) {
  MemoriaJogo mem = image();
  put8(mem, kLocal, 4);
  put16(mem, resource_record(4, 0) + ov_core::stock::kAmount.offset, 99);  // would be the bytes after the table
  const auto r = call(mem, "CalculMatiere");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::unported_callee("CalculMatiere local player outside the resource table", 0x42C868));
  // The refusal comes before any write: the shown amount stays 0 although the stock of 99 would
  // have started a roll.
  EXPECT_EQ(get16(mem, resource_record(4, 0) + ov_core::stock::kShown.offset), 0u);
}

// --- Sympathy ------------------------------------------------------------------------------

TEST(EconomyRoutines, SympathyEventActsOnEveryThresholdthCall) {
  MemoriaJogo mem = image();
  set_event(mem, 7, 10, 0, 3);
  set_sympathy(mem, 1, 2, 20);
  std::vector<i16> seen;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(call(mem, "MAJSympathie", {1, 2, 7}));
    seen.push_back(sympathy_of(mem, 1, 2));
  }
  // The third and sixth calls reach the threshold of 3 and add 10 each, 20 to 30 to 40; the calls
  // between them only count.
  EXPECT_EQ(seen, (std::vector<i16>{20, 20, 30, 30, 30, 40}));
  // Sympathy has a direction: with scope 0, what player 1 feels for 2 changes and what 2 feels for
  // 1 does not.
  EXPECT_EQ(sympathy_of(mem, 2, 1), 0);
  EXPECT_EQ(get32(mem, event_record(7) + ov_core::sympathy_event::kCount.offset), 0u);
}

TEST(EconomyRoutines, SympathyIsKeptWithinFifty) {
  struct Case {
    i16 before;
    ov_core::i32 change;
    i16 after;
  };
  // The sum has to be limited before it is cut to 16 bits. In the last case 30 - 2147483647 =
  // -2147483617, whose low 16 bits are 31; cutting first would give 31 instead of -50.
  const Case cases[] = {{45, 10, 50}, {-48, -5, -50}, {0, 70000, 50}, {-50, 1, -49}, {30, -2147483647, -50}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    set_event(mem, 2, c.change, 0, 0);  // threshold 0 acts on every call
    set_sympathy(mem, 3, 0, c.before);
    ASSERT_TRUE(fe::sympathy(mem, 3, 0, 2));
    EXPECT_EQ(sympathy_of(mem, 3, 0), c.after) << c.before << " " << c.change;
  }
}

TEST(EconomyRoutines, SympathyScopeOneMovesAllTwelvePairs) {
  MemoriaJogo mem = image();
  set_event(mem, 4, -3, 1, 1);
  // The pair 0 and 1 only has to be a valid one; scope 1 applies the change to each ordered pair
  // of the four players, without the diagonal.
  ASSERT_TRUE(fe::sympathy(mem, 0, 1, 4));
  for (u32 t = 0; t < 4; ++t) {
    for (u32 v = 0; v < 4; ++v) EXPECT_EQ(sympathy_of(mem, t, v), t == v ? 0 : -3) << t << v;
  }
}

TEST(EconomyRoutines, SympathyIgnoresSelfOutsidersAndEliminatedPlayers) {
  struct Case {
    u32 a, b;
    u32 eliminated;  // 4: none
  };
  const Case cases[] = {{1, 1, 4}, {4, 1, 4}, {1, 200, 4}, {1, 2, 1}, {1, 2, 2}};
  for (const Case& c : cases) {
    MemoriaJogo mem = image();
    // Threshold 0 acts at once and scope 1 reaches every pair, so had the call been accepted, the
    // sympathy of 0 for 1 would read 5 whichever players were named.
    set_event(mem, 4, 5, 1, 0);
    if (c.eliminated < 4) put8(mem, ov_core::memory_map::kAiStatus + 16 * c.eliminated, 1);
    ASSERT_TRUE(fe::sympathy(mem, c.a, c.b, 4));
    EXPECT_EQ(get32(mem, event_record(4) + ov_core::sympathy_event::kCount.offset), 0u) << c.a << " " << c.b;
    EXPECT_EQ(sympathy_of(mem, 0, 1), 0);
  }
}

TEST(EconomyRoutines, PeaceRoundEveryTwoThousandFrames) {
  MemoriaJogo mem = image();
  set_event(mem, 19, 1, 0, 0);
  // The counters are 20 bytes apart per attacker and 4 per target. Only 1 against 2 has attacks
  // among the real pairs; the diagonal is filled too, to show that it is cleared without giving
  // sympathy.
  for (u32 a = 0; a < 4; ++a) {
    for (u32 b = 0; b < 4; ++b)
      put32(mem, ov_core::memory_map::kAttackCounters + 20 * a + 4 * b, (a == 1 && b == 2) || a == b ? 5 : 0);
  }
  // 4001 is no multiple of 2000, so this call must neither clear a counter nor change a sympathy.
  put32(mem, kFrame, 4001);
  ASSERT_TRUE(call(mem, "PlayerAttaqueCalculSympa"));
  EXPECT_EQ(get32(mem, ov_core::memory_map::kAttackCounters + 20 + 8), 5u);
  EXPECT_EQ(sympathy_of(mem, 0, 1), 0);
  put32(mem, kFrame, 4000);
  ASSERT_TRUE(call(mem, "PlayerAttaqueCalculSympa"));
  for (u32 a = 0; a < 4; ++a) {
    for (u32 b = 0; b < 4; ++b) {
      EXPECT_EQ(get32(mem, ov_core::memory_map::kAttackCounters + 20 * a + 4 * b), 0u);
      // A pair without attacks gains the 1 of event 19. The attacked pair gets nothing for this
      // round, but its counter restarts at 0 and the next round judges it afresh.
      const i16 expected = a == b || (a == 1 && b == 2) ? 0 : 1;
      EXPECT_EQ(sympathy_of(mem, a, b), expected) << a << b;
    }
  }
}

TEST(EconomyRoutines, AllianceTimersCountDownAndExpireForTheLocalPlayer) {
  MemoriaJogo mem = image();
  set_event(mem, 9, -7, 0, 0);
  put8(mem, kLocal, 2);
  // The player who received the proposal selects the 16-byte row, the one who made it the 4-byte
  // column.
  put32(mem, ov_core::memory_map::kAllianceContact + 16 * 2 + 4 * 3, 1);  // 3's proposal to the local player 2 runs out
  put32(mem, ov_core::memory_map::kAllianceContact + 16 * 1 + 4 * 0, 1);  // 0's proposal to 1 runs out
  put32(mem, ov_core::memory_map::kAllianceContact + 16 * 0 + 4 * 3, 9);
  ASSERT_TRUE(call(mem, "PlayerInitAllianceCompteur"));
  EXPECT_EQ(get32(mem, ov_core::memory_map::kAllianceContact + 16 * 2 + 4 * 3), 0u);
  EXPECT_EQ(get32(mem, ov_core::memory_map::kAllianceContact + 16 * 1), 0u);
  EXPECT_EQ(get32(mem, ov_core::memory_map::kAllianceContact + 12), 8u);
  // The proposer loses sympathy for the player who let the proposal run out, and only when that is
  // the local player: 3 drops by 7 towards 2, while 0 keeps its 0 towards 1.
  EXPECT_EQ(sympathy_of(mem, 3, 2), -7);
  EXPECT_EQ(sympathy_of(mem, 0, 1), 0);
  // A timer at 0 stays there: it neither wraps round nor charges the 7 a second time.
  ASSERT_TRUE(call(mem, "PlayerInitAllianceCompteur"));
  EXPECT_EQ(get32(mem, ov_core::memory_map::kAllianceContact + 16 * 2 + 4 * 3), 0u);
  EXPECT_EQ(sympathy_of(mem, 3, 2), -7);
}

TEST(EconomyRoutines, UnknownNamesFailWithoutReadingArguments) {
  MemoriaJogo mem = image();
  // Names must match exactly: another letter case, a trailing space, a bare prefix and an added
  // suffix are all turned down. The argument list is empty, so reading it before the name is
  // settled would go wrong.
  for (const char* name : {"MajSympathie", "CalculMatiere ", "Get", "EnginNextEtape:state7:x"}) {
    EXPECT_EQ(fe::call(mem, name, {}).error(), EngineError::unported_callee("Economy frame provider", 0x42C868))
        << name;
  }
}

}  // namespace

}  // namespace economy_routines_test
