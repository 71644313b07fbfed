#include "units/unit_step.hpp"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/session_addresses.hpp"
#include "frame/call_by_name.hpp"
#include "mission/mission_entry.hpp"
#include "services/unit_voices.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/structure_step.hpp"
#include "support/fixture.hpp"
#include "support/map_fixture.hpp"
#include "support/stepping_fixture.hpp"
#include "testkit/synthetic_cd.hpp"

namespace unit_step_test {

namespace {

using ov_core::EngineError;
using ov_core::memory::MemoriaJogo;
using namespace ov_test::stepping;
namespace units = ov_core::unit_step;

using ov_test::unported;

ov_core::Result<u32> by_name(MemoriaJogo& m, std::string_view name, std::vector<u32> args = {}) {
  return ov_core::frame::call(m, name, args);
}

u16 word(const MemoriaJogo& m, u32 at) { return *m.u16(at); }
u8 byte(const MemoriaJogo& m, u32 at) { return *m.u8(at); }

constexpr u32 kLocal = ov_core::memory_map::kLocalLivingUnits;
constexpr u32 kOther = ov_core::memory_map::kOtherLiving;
u32 by_type(u32 owner, u32 type) { return 0x4E1A3C + 52 * owner + 2 * type; }
u32 by_owner(u32 owner) { return 0x4E1928 + 2 * owner; }
constexpr u32 kReloadTimes = ov_core::memory_map::kReloadTimes;

void attach_runtime(MemoriaJogo& m) { m.runtime() = ov_core::player::Runtime{}; }

// --- Unit loop ------------------------------------------------------------------------------

TEST(UnitLoop, CountsLivingUnitsByOwnerAndTypeAndStepsEachOnce) {
  MemoriaJogo m = world();
  // Stale counters from the last frame; owner 4's per-type row is never touched.
  ASSERT_TRUE(m.set_u16(kLocal, 99));
  ASSERT_TRUE(m.set_u16(by_type(2, 7), 99));
  ASSERT_TRUE(m.set_u16(by_owner(4), 99));
  ASSERT_TRUE(m.set_u16(by_type(4, 2), 0x1234));
  for (u32 t = 0; t < 26; ++t) ASSERT_TRUE(m.set_u16(kReloadTimes + 50 * t, 10));
  put_unit(m, 0, 0, 1, 7);    // local player
  put_unit(m, 1, 1, 5, 7);    // type 5: not in the per-owner count
  put_unit(m, 3, 4, 2, 7);    // monsters: no per-type row
  put_unit(m, 4, 200, 3, 7);  // no owner
  put_unit(m, 5, 0, 1, 4);    // dying: stepped, counted nowhere
  put_unit(m, 6, 1, 5, 7);

  ASSERT_EQ(by_name(m, "CalculEnginNextEtape"), 0u);
  EXPECT_EQ(word(m, kLocal), 1);
  EXPECT_EQ(word(m, kOther), 4);
  EXPECT_EQ(word(m, by_type(0, 1)), 1);
  EXPECT_EQ(word(m, by_type(1, 5)), 2);
  EXPECT_EQ(word(m, by_type(2, 7)), 0);
  EXPECT_EQ(word(m, by_type(4, 2)), 0x1234);
  EXPECT_EQ(word(m, by_owner(0)), 1);
  EXPECT_EQ(word(m, by_owner(1)), 0);
  EXPECT_EQ(word(m, by_owner(4)), 1);
  // The reload step ran once for every live, non-dying unit.
  for (const u32 u : {0u, 1u, 3u, 4u, 6u}) EXPECT_EQ(word(m, unit(u) + ov_core::unit::kReload.offset), 1) << u;
  EXPECT_EQ(word(m, unit(5) + ov_core::unit::kReload.offset), 0);
  EXPECT_EQ(word(m, unit(2) + ov_core::unit::kReload.offset), 0);
}

TEST(UnitLoop, StepsInSlotOrderAndStopsAtTheFirstFailingUnit) {
  MemoriaJogo m = world();
  set_state_target(m, 9, 0x123456);
  set_state_target(m, 10, 0x654321);
  put_unit(m, 7, 0, 1, 10);
  put_unit(m, 12, 0, 1, 9);
  put_unit(m, 2, 1, 1, 7);
  EXPECT_EQ(by_name(m, "CalculEnginNextEtape").error(), unported("EnginNextEtape state switch", 0x654321));
  attach_runtime(m);
  EXPECT_EQ(by_name(m, "CalculEnginNextEtape").error(), unported("EnginNextEtape state 10", 0x654321));
}

// The counts are the same whether the counters lie in one region or are cut
// in two; each reaches the image before its unit is stepped, so a unit that
// fails leaves the counts up to it; and inside a transaction a rollback gives
// the counters back as they were.
TEST(UnitLoop, CountsReachTheImageUnitByUnitAndARollbackUndoesThem) {
  struct Case {
    bool split;        // the globals cut in two between the counters
    bool failing;      // unit 5 fails its step
    u16 local, other;  // the counts the loop leaves
  };
  const Case cases[] = {
      {false, false, 2, 2},
      {true, false, 2, 2},
      {false, true, 2, 1},
      {true, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "split " << c.split << " failing " << c.failing);
    MemoriaJogo m = world();
    if (c.split) {
      auto all = m.remove(0x400000);
      ASSERT_TRUE(all);
      const auto cut = all->begin() + (kOther - 0x400000);
      ASSERT_TRUE(m.declare(0x400000, ov_core::Bytes(all->begin(), cut)));
      ASSERT_TRUE(m.declare(kOther, ov_core::Bytes(cut, all->end())));
    }
    ASSERT_TRUE(m.set_u16(kLocal, 99));
    ASSERT_TRUE(m.set_u16(by_type(2, 7), 99));
    ASSERT_TRUE(m.set_u16(by_owner(1), 7));
    set_state_target(m, 10, 0x654321);
    put_unit(m, 0, 0, 1, 7);
    put_unit(m, 2, 1, 5, 7);
    put_unit(m, 5, 0, 3, c.failing ? 10 : 7);
    put_unit(m, 9, 1, 3, 7);
    const MemoriaJogo before = m.clone();
    m.begin();
    const auto stepped = by_name(m, "CalculEnginNextEtape");
    if (c.failing) {
      EXPECT_EQ(stepped.error(), unported("EnginNextEtape state switch", 0x654321));
    } else {
      EXPECT_EQ(stepped, 0u);
    }
    EXPECT_EQ(word(m, kLocal), c.local);
    EXPECT_EQ(word(m, kOther), c.other);
    EXPECT_EQ(word(m, by_type(0, 1)), 1);
    EXPECT_EQ(word(m, by_type(0, 3)), 1);
    EXPECT_EQ(word(m, by_type(1, 5)), 1);
    EXPECT_EQ(word(m, by_type(1, 3)), c.failing ? 0 : 1);
    EXPECT_EQ(word(m, by_type(2, 7)), 0);
    EXPECT_EQ(word(m, by_owner(0)), 2);
    EXPECT_EQ(word(m, by_owner(1)), c.failing ? 0 : 1);
    m.rollback();
    EXPECT_TRUE(m == before);
  }
}

// A unit whose record is cut between two regions is read field by field
// through the image: the loop leaves the same bytes, unit by unit, as with
// the table in one region, whichever field the cut falls in. The units
// change state (a message test), animate (type 16) and count down a timer.
TEST(UnitLoop, ARecordCutBetweenRegionsStepsAsAWholeOne) {
  const auto planted = [] {
    MemoriaJogo m = world();
    put_unit(m, 0, 0, 1, 7);
    put_unit(m, 1, 1, 16, 7);
    EXPECT_TRUE(m.set_u8(unit(1) + ov_core::unit::kFrameDelay.offset, 1));
    EXPECT_TRUE(m.set_u8(unit(1) + ov_core::unit::kFrameCount.offset, 4));
    put_unit(m, 2, 1, 3, 7);
    EXPECT_TRUE(m.set_u8(unit(2) + ov_core::unit::kSeenState.offset, 2));
    EXPECT_TRUE(m.set_u8(unit(2) + ov_core::unit::kEffects.offset, 0x08));
    EXPECT_TRUE(m.set_u32(unit(2) + ov_core::unit::kEffectTimers.offset + 12, 3));
    return m;
  };
  MemoriaJogo whole = planted();
  ASSERT_EQ(by_name(whole, "CalculEnginNextEtape"), 0u);
  EXPECT_EQ(byte(whole, unit(2) + ov_core::unit::kSeenState.offset), 7);
  EXPECT_EQ(*whole.u32(unit(2) + ov_core::unit::kEffectTimers.offset + 12), 2u);
  EXPECT_EQ(byte(whole, unit(1) + ov_core::unit::kFrame.offset), 1);
  // Cuts inside each unit's record: by the state, the frame fields, the
  // timers and the seen state.
  const u32 cuts[] = {unit(0) + 2, unit(1) + 165, unit(2) + 230, unit(2) + 267};
  for (const u32 at : cuts) {
    MemoriaJogo cut = planted();
    ov_test::split_region(cut, at);
    ASSERT_EQ(by_name(cut, "CalculEnginNextEtape"), 0u) << std::hex << at;
    for (u32 a = unit(0); a < unit(3); ++a) ASSERT_EQ(byte(cut, a), byte(whole, a)) << std::hex << at << " " << a;
    for (const u32 counter : {kLocal, kOther, by_owner(0), by_owner(1), by_type(1, 16), by_type(1, 3)}) {
      EXPECT_EQ(word(cut, counter), word(whole, counter)) << std::hex << at << " " << counter;
    }
  }
}

TEST(UnitLoop, AnOwnerOutsideTheCounterTablesIsRefused) {
  MemoriaJogo m = world();
  put_unit(m, 0, 5, 1, 7);
  EXPECT_EQ(by_name(m, "CalculEnginNextEtape").error(),
            unported("CalculEnginNextEtape counter outside its table", 0x45442C));
}

TEST(UnitLoop, AStateChangeIsRememberedAndAComputerPlayersGroupIsTold) {
  MemoriaJogo m = world();
  put_unit(m, 0, 1, 1, 7);
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kSeenState.offset, 2));
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kWorkStep.offset, 5));
  ASSERT_EQ(units::test_message(m, 0), 0u);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kSeenState.offset), 7);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kSeenWorkStep.offset), 5);
  // Computer player 1 with the unit in an AI group.
  ASSERT_TRUE(m.set_u8(kPlayers + 20 * 1 + 1, 2));
  ASSERT_TRUE(m.set_u32(unit(0) + ov_core::unit::kGroup.offset, 3));
  EXPECT_EQ(units::test_message(m, 0), 0u);  // nothing changed since
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kState.offset, 6));
  EXPECT_EQ(units::test_message(m, 0), 0u);  // its group awaits no message
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kSeenState.offset), 6);
}

// --- State switch ----------------------------------------------------------------------------

TEST(StateSwitch, DispatchesOnTheTargetTheTableGives) {
  struct Case {
    u32 target;
    bool runtime;
    ov_core::Result<u32> expected;
  };
  const auto err = [](std::string_view n, u32 a) -> ov_core::Result<u32> { return ov_core::unported(n, a); };
  const Case cases[] = {
      {0x454CCD, false, 0x454CCDu},
      {0x4563DA, false, 0x454CCDu},  // arrival: at rest, idle
      {0x456966, false, 0x454CCDu},  // the economy's idle step
      {0x4554DB, false, err("EnginNextEtape state switch", 0x4554DB)},
      {0x4554DB, true, 0x454CCDu},  // the hunger step: nothing saved, nothing to eat, sent home
      // The dying step of a unit (on its third frame) without a death animation.
      {0x456AE5, true, err("EnginNextEtape death animation division", 0x456A71)},
      {0x4564EF, true, 0x454CCDu},  // the builder step: a unit of another type does nothing
      {0x456520, true, 0x454CCDu},  // the trap step: a unit of another type does nothing
      {0x455D26, false, err("EnginNextEtape state switch", 0x455D26)},
      {0x455D26, true, 0x454CCDu},  // delivering nowhere: the step ends
      {0x456600, true, 0x454CCDu},  // the work step: a unit of no worker type does nothing
      // The attack state: a unit without a target kind and not in state 1 only has it checked.
      {0x456886, true, 0x454CCDu},
      {0x400000, false, err("EnginNextEtape state switch", 0x400000)},
      {0x400000, true, err("EnginNextEtape state 6", 0x400000)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    if (c.runtime) attach_runtime(m);
    set_state_target(m, 6, c.target);
    put_unit(m, 3, 1, 1, 6);
    if (c.target == 0x456AE5) {
      ASSERT_TRUE(m.set_u8(unit(3) + ov_core::unit::kFrame.offset, 2));
    }
    const auto got = units::switch_state(m, 3, unit(3));
    EXPECT_EQ(got, c.expected) << std::hex << c.target << " " << (got ? std::string("ok") : got.error().display());
  }
}

TEST(StateSwitch, StateTwentyFourAttacksWithItsSpellAndStatesPastTheTableJoin) {
  MemoriaJogo m = world();
  attach_runtime(m);
  set_state_target(m, 24, 0x456886);
  put_unit(m, 0, 1, 1, 24);
  // Without a target kind the spell attack reaches the attack step, which
  // refuses a target of no kind it knows.
  EXPECT_EQ(units::switch_state(m, 0, unit(0)).error(), unported("CalculAttaqueEngin building/other target", 0x451914));
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kState.offset, 25));
  EXPECT_EQ(units::switch_state(m, 0, unit(0)), 0x454CCDu);
}

// --- Unit step ---------------------------------------------------------------------------------

TEST(UnitStep, AHeldSoundHandleIsNotReproduced) {
  MemoriaJogo m = world();
  put_unit(m, 0, 1, 1, 7);
  ASSERT_TRUE(m.set_u32(unit(0) + ov_core::unit::kSound.offset, 5));
  EXPECT_EQ(by_name(m, "EnginNextEtape", {0}).error(), unported("EnginNextEtape sound handle", 0x454479));
}

TEST(UnitStep, TypeSixteenAnimatesOnItsDelayAndAZeroFrameCountFailsOnlyWhenReached) {
  MemoriaJogo m = world();
  put_unit(m, 0, 1, 16, 7);
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kFrameDelay.offset, 2));  // delay
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kFrameCount.offset, 4));  // frame count
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kFrame.offset, 3));
  // The animation runs before the tail.
  const auto turn = units::next_unit(m, 0);
  ASSERT_TRUE(turn.has_value()) << turn.error().display();
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kFrameTick.offset), 1);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kFrame.offset), 3);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kSoundMark.offset),
            1);  // hidden from the local player: no sound, but done
  EXPECT_TRUE(units::next_unit(m, 0).has_value());
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kFrameTick.offset), 0);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kFrame.offset), 0);

  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kFrameCount.offset, 0));
  EXPECT_TRUE(units::next_unit(m, 0).has_value());
  EXPECT_EQ(units::next_unit(m, 0).error(), unported("EnginNextEtape type-16 zero animation count", 0x454521));
  // Seen by the local player, its sound is asked for: a host that captures
  // sounds gets the request with the unit's volume, and the step goes on.
  ASSERT_TRUE(m.set_u8(kDiscovery + 0, 0));
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kSoundMark.offset, 0));
  ov_core::player::Runtime capture;
  capture.input.capture_sounds = true;
  m.attach_runtime(capture);
  const ov_core::u32 loud = ov_core::unit_voices::unit_volume(m, 0).value();
  EXPECT_TRUE(units::next_unit(m, 0).has_value());
  EXPECT_EQ(ov_core::player::fixture_sound_requests(m),
            (std::vector<std::array<ov_core::u32, 8>>{{0x45467B, 1, 0x50, 0x100800, unit(0) + 260, 1, 1, loud}}));
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kSoundMark.offset), 1);
  // Without a host, the request reaches the sound library, which no manifest
  // vouches for here.
  m.take_runtime();
  EXPECT_EQ(units::next_unit(m, 0).error(),
            unported("SoundRequestProvider outside accepted unopened private sound image", 0x48AA79));
}

TEST(UnitStep, FrozenCountdownSkipsTheStateSwitchUntilItRunsOut) {
  MemoriaJogo m = world();
  set_state_target(m, 6, 0x400000);  // would fail if reached
  put_unit(m, 0, 1, 1, 6);
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kEffects.offset, 0x02));
  ASSERT_TRUE(m.set_u32(unit(0) + ov_core::unit::kEffectTimers.offset + 4, 0x00010002));
  ASSERT_EQ(units::next_unit(m, 0), 0x454CCDu);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kEffects.offset), 0x02);
  ASSERT_EQ(units::next_unit(m, 0), 0x454CCDu);  // low 16 bits reach 0
  EXPECT_EQ(*m.u32(unit(0) + ov_core::unit::kEffectTimers.offset + 4), 0x00010000u);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kEffects.offset), 0x00);
  EXPECT_EQ(units::next_unit(m, 0).error(), unported("EnginNextEtape state switch", 0x400000));
}

TEST(UnitStep, SecondCountdownRunsBesideTheStateSwitch) {
  MemoriaJogo m = world();
  put_unit(m, 0, 1, 1, 7);
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kEffects.offset, 0x08));
  ASSERT_TRUE(m.set_u32(unit(0) + ov_core::unit::kEffectTimers.offset + 12, 1));
  ASSERT_EQ(units::next_unit(m, 0), 0x454CCDu);
  EXPECT_EQ(*m.u32(unit(0) + ov_core::unit::kEffectTimers.offset + 12), 0u);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kEffects.offset), 0x00);
}

TEST(UnitStep, TimedSpellDamageTakesAPointEveryPeriodOfSpellTwo) {
  MemoriaJogo m = world();
  put_unit(m, 0, 4, 1, 7);
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kEffects.offset, 0x04));
  ASSERT_TRUE(m.set_u16(unit(0) + ov_core::unit::kHitPoints.offset, 10));
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kSpellTypes + 46 * 2 + 2, 3));  // spell 2 lasts 3 frames
  for (u32 frame : {1u, 2u, 3u, 4u, 6u}) {
    ASSERT_TRUE(m.set_u32(ov_common::session_addresses::kFrameCounter, frame));
    ASSERT_EQ(units::next_unit(m, 0), 0x454CCDu);
  }
  EXPECT_EQ(*m.u16(unit(0) + ov_core::unit::kHitPoints.offset), 8u);
}

TEST(UnitStep, TailRefusalsName) {
  struct Case {
    const char* what;
    u8 type;
    u8 timers;
    u32 lane;
    EngineError error;
  };
  const Case cases[] = {
      {"timed damage with no period", 1, 0x04, kNoFatigue,
       unported("EnginNextEtape spell timer zero divisor", 0x454827)},
      {"odd lane", 1, 0, 0x400123, unported("EnginNextEtape fatigue table", 0x400123)},
      {"type past the lanes", 26, 0, kNoFatigue, unported("EnginNextEtape fatigue type > 25", 0x454869)},
      {"type 17", 17, 0, kNoFatigue, unported("EnginNextEtape balloon owner outside balloon table", 0x45442C)},
      {"machine with no progression lane", 11, 0, kNoFatigue, unported("stage progression sound switch", 0)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    put_unit(m, 0, 4, c.type, 7);
    ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kEffects.offset, c.timers));
    if (c.type < 26) set_fatigue_lane(m, c.type, c.lane);
    EXPECT_EQ(units::next_unit(m, 0).error(), c.error) << c.what;
  }
}

TEST(UnitStep, ATiredUnitOfAHumanPlayerIsSentToRest) {
  MemoriaJogo m = world();
  put_unit(m, 0, 1, 1, 7);
  set_fatigue_lane(m, 1, kTires);
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kUnitTypes + 50 * 1 + 46, 1000));  // hunger period of type 1
  ASSERT_EQ(units::next_unit(m, 0), 0x454CCDu);                                 // off the map: no rest
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kPlaced.offset, 1));
  ASSERT_TRUE(m.set_u32(ov_core::memory_map::kCollisionMap, kObjects));
  // Nothing to eat in reach: it saves what it was doing and stays.
  EXPECT_EQ(units::next_unit(m, 0), 0x454CCDu);
  EXPECT_EQ(word(m, unit(0) + ov_core::unit::kSavedState.offset), 7);
  EXPECT_EQ(byte(m, unit(0) + ov_core::unit::kState.offset), 7);
  EXPECT_EQ(word(m, unit(0) + ov_core::unit::kHungerCounter.offset), 1);  // hunger ticks only on the map
  // With food left it stays, and its collision marks are laid again.
  ASSERT_TRUE(m.set_u16(unit(0) + ov_core::unit::kFood.offset, 1));
  ASSERT_TRUE(m.set_u16(unit(0) + ov_core::unit::kCell.offset, cell(4, 4)));
  EXPECT_EQ(units::next_unit(m, 0), 0x454CCDu);
  EXPECT_EQ(byte(m, kObjects + cell(4, 4)) & 1, 1);
}

TEST(UnitStep, UnitNumbersPastTheTableAreRefused) {
  MemoriaJogo m = world();
  EXPECT_EQ(units::call(m, "EnginNextEtape", std::vector<u32>{0x10320}).error(),
            unported("EnginNextEtape unit outside unit table", 0x45442C));
  EXPECT_EQ(units::call(m, "IATestUtilite", std::vector<u32>{1, 800}).error(),
            unported("iagMessTestSendMessageEngin unit outside unit table", 0x45442C));
  EXPECT_EQ(units::call(m, "IATestUtilite", std::vector<u32>{0x100, 800}), 0u);  // low byte not 1: no test
}

TEST(UnitStep, ReloadGrowsOnlyBelowTheReloadTime) {
  MemoriaJogo m = world();
  put_unit(m, 0, 4, 1, 7);
  ASSERT_TRUE(m.set_u16(kReloadTimes + 50 * 1, 2));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(units::reload(m, 0));
  EXPECT_EQ(word(m, unit(0) + ov_core::unit::kReload.offset), 2);
}

// --- Automatic attack and target search ------------------------------------------------------------

// Puts unit `i` on the unit map at its cell.
void mark(MemoriaJogo& m, u32 i, u16 at) {
  ASSERT_TRUE(m.set_u16(kUnitMap + 2u * at, static_cast<u16>(0x4000 | (i << 3))));
}

TEST(TargetSearch, RangeZeroFindsNobodyAndTiesGoToTheFirstInRowOrder) {
  MemoriaJogo m = world();
  put_unit(m, 0, 0, 1, 7, cell(10, 10));
  mark(m, 0, cell(10, 10));
  EXPECT_EQ(units::find_target(m, 0), 0xFFFFu);
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kSightRadius.offset, 2));
  put_unit(m, 5, 1, 1, 7, cell(11, 10));
  put_unit(m, 6, 1, 1, 7, cell(10, 9));
  mark(m, 5, cell(11, 10));
  mark(m, 6, cell(10, 9));
  EXPECT_EQ(units::find_target(m, 0), 6u);
  // An ally is skipped.
  ASSERT_TRUE(m.set_u8(kPlayers + 20 * 1 + 6, 0x01));
  EXPECT_EQ(units::find_target(m, 0), 0xFFFFu);
}

TEST(TargetSearch, EveryColumnOfARowIsSeenAmongEntriesThatMarkNoUnit) {
  // A foe on each column of the scanned row in turn (the row is read a few
  // entries at a time, the last ones alone), the rest of the row filled with
  // entries whose high bits are 00, 10 and 11: those mark no unit, and taken
  // as one their index past the unit table would be refused.
  constexpr u16 kNoise[] = {0x3FF8, 0xBFF8, 0xFFF8};
  for (int dx = -5; dx <= 5; ++dx) {
    MemoriaJogo m = world();
    put_unit(m, 0, 0, 1, 7, cell(10, 10));
    ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kSightRadius.offset, 5));
    for (int x = 5; x <= 15; ++x) {
      ASSERT_TRUE(m.set_u16(kUnitMap + 2u * cell(static_cast<u32>(x), 10), kNoise[static_cast<unsigned>(x) % 3]));
    }
    const u16 at = cell(static_cast<u32>(10 + dx), 10);
    put_unit(m, 5, 1, 1, 7, at);
    mark(m, 5, at);
    const auto found = units::find_target(m, 0);
    ASSERT_TRUE(found) << dx;
    EXPECT_EQ(*found, 5u) << dx;
  }
}

TEST(TargetSearch, TypesTwoAndEightTakeTheFirstInTableOrder) {
  MemoriaJogo m = world();
  put_unit(m, 9, 0, 2, 7, cell(10, 10));
  ASSERT_TRUE(m.set_u8(unit(9) + ov_core::unit::kSightRadius.offset, 5));
  put_unit(m, 3, 1, 1, 7, cell(14, 10));  // farther, earlier in the table
  put_unit(m, 4, 1, 1, 7, cell(11, 10));
  for (const u32 u : {3u, 4u}) ASSERT_TRUE(m.set_u8(unit(u) + ov_core::unit::kPlaced.offset, 1));
  EXPECT_EQ(units::find_target(m, 9), 3u);
}

TEST(TargetSearch, AUnitTableInTwoRegionsGivesTheSameTargets) {
  // Each search on a table in one region and on a twin cut in two between
  // records: the same target (or the same refusal).
  struct Case {
    const char* what;
    u32 seeker;
    u8 type;
  };
  const Case cases[] = {
      {"nearest on the unit map", 0, 1},
      {"first in table order", 9, 2},
      {"first in table order, type 8", 9, 8},
  };
  for (const Case& c : cases) {
    MemoriaJogo whole = world();
    put_unit(whole, c.seeker, 0, c.type, 7, cell(10, 10));
    ASSERT_TRUE(whole.set_u8(unit(c.seeker) + ov_core::unit::kSightRadius.offset, 5));
    mark(whole, c.seeker, cell(10, 10));
    // Foes on both sides of the cut, an ally nearest, a flyer of type 17 ignored.
    put_unit(whole, 3, 1, 1, 7, cell(14, 10));
    put_unit(whole, 5, 1, 1, 7, cell(12, 11));
    put_unit(whole, 6, 0, 1, 7, cell(11, 10));
    put_unit(whole, 7, 1, 17, 7, cell(10, 11));
    for (const u32 u : {3u, 5u, 6u, 7u}) {
      ASSERT_TRUE(whole.set_u8(unit(u) + ov_core::unit::kPlaced.offset, 1));
      mark(whole, u, *whole.u16(unit(u) + ov_core::unit::kCell.offset));
    }
    MemoriaJogo cut = whole;
    ov_test::split_region(cut, unit(4));
    const auto a = units::find_target(whole, c.seeker);
    const auto b = units::find_target(cut, c.seeker);
    ASSERT_TRUE(a && b) << c.what;
    EXPECT_EQ(*a, *b) << c.what;
    EXPECT_NE(*a, 0xFFFFu) << c.what;
  }
}

TEST(TargetSearch, AlliancesAreAskedOfTheRightPlayerInEachScan) {
  // Player 0 counts player 1 as an ally; player 1 does not return it. The
  // table-order scan of types 2 and 8 asks the seeker's side and skips player
  // 1's units, each of them; the unit-map scan asks the occupant's side and
  // takes the nearest of them.
  for (const u8 type : {u8{2}, u8{1}}) {
    MemoriaJogo m = world();
    ASSERT_TRUE(m.set_u8(kPlayers + 20 * 0 + 6, 0x02));
    ASSERT_TRUE(m.set_u8(kPlayers + 20 * 1 + 6, 0x00));
    put_unit(m, 9, 0, type, 7, cell(10, 10));
    ASSERT_TRUE(m.set_u8(unit(9) + ov_core::unit::kSightRadius.offset, 5));
    put_unit(m, 3, 1, 1, 7, cell(11, 10));
    put_unit(m, 4, 1, 1, 7, cell(12, 10));
    put_unit(m, 5, 2, 1, 7, cell(13, 10));
    for (const u32 u : {3u, 4u, 5u}) {
      ASSERT_TRUE(m.set_u8(unit(u) + ov_core::unit::kPlaced.offset, 1));
      mark(m, u, *m.u16(unit(u) + ov_core::unit::kCell.offset));
    }
    const auto found = units::find_target(m, 9);
    ASSERT_TRUE(found) << int{type};
    EXPECT_EQ(*found, type == 2 ? 5u : 3u) << int{type};
  }
}

TEST(TargetSearch, TheTableScanTakesTheFirstFoeInRangeWhereverItStands) {
  // Types 2 and 8 search the table: a foe on the edge of the range (3, 4
  // away: 25 = 5 × 5) in any slot is found, one just past it (4, 4 away) is
  // not, seekers by the map's edges included (where the square around them
  // runs off the map).
  struct Case {
    const char* what;
    u16 seeker_at;
    u16 foe_at;
    bool found;
  };
  const Case cases[] = {
      {"on the edge of the range", cell(100, 100), cell(103, 104), true},
      {"on the edge, up and left", cell(100, 100), cell(97, 96), true},
      {"just past the range", cell(100, 100), cell(104, 104), false},
      {"past the square", cell(100, 100), cell(106, 100), false},
      {"by the left edge", cell(2, 100), cell(0, 103), true},
      {"by the left edge, far right", cell(2, 100), cell(255, 100), false},
      {"by the top edge", cell(100, 1), cell(96, 0), true},
      {"by the bottom right corner", cell(253, 254), cell(255, 255), true},
      {"by the bottom right corner, far", cell(253, 254), cell(0, 0), false},
  };
  for (const Case& c : cases) {
    for (const u32 slot : {1u, 7u, 8u, 13u, 799u}) {
      MemoriaJogo m = world();
      put_unit(m, 0, 0, 2, 7, c.seeker_at);
      ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kSightRadius.offset, 5));
      put_unit(m, slot, 1, 1, 7, c.foe_at);
      ASSERT_TRUE(m.set_u8(unit(slot) + ov_core::unit::kPlaced.offset, 1));
      const auto found = units::find_target(m, 0);
      ASSERT_TRUE(found) << c.what << " " << slot;
      EXPECT_EQ(*found, c.found ? slot : 0xFFFFu) << c.what << " " << slot;
    }
  }
}

TEST(TargetSearch, TheTableScanFailsAtTheFirstPlayersUnitWhenTheAllianceCannotBeRead) {
  // The seeker's alliance record undeclared: player 0's scan fails at the
  // first placed unit of another player, in range or not, before any monster
  // in range is taken; with none there it takes the monster. A monster's
  // scan asks no alliance.
  struct Case {
    const char* what;
    u8 seeker_owner;
    bool player_unit;
    u32 expected;  // 0: the refusal
  };
  const Case cases[] = {
      {"a player's unit far off", 0, true, 0},
      {"monsters only", 0, false, 7},
      {"a monster seeking", 4, true, 3},
  };
  constexpr u32 kNowhere = 0x7700000;
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    ASSERT_FALSE(m.contains(kNowhere, 20 * 5));
    ASSERT_TRUE(m.set_u32(ov_core::memory_map::kPlayerRecordsCurrent, kNowhere));
    put_unit(m, 0, c.seeker_owner, 2, 7, cell(10, 10));
    ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kSightRadius.offset, 5));
    if (c.player_unit) put_unit(m, 3, 1, 1, 7, c.seeker_owner == 4 ? cell(12, 10) : cell(200, 200));
    put_unit(m, 7, 4, 1, 7, cell(11, 10));
    for (const u32 u : {3u, 7u}) ASSERT_TRUE(m.set_u8(unit(u) + ov_core::unit::kPlaced.offset, 1));
    const auto found = units::find_target(m, 0);
    if (c.expected == 0) {
      ASSERT_FALSE(found) << c.what;
      EXPECT_EQ(found.error(), m.u8(kNowhere + 6).error()) << c.what;
    } else {
      ASSERT_TRUE(found) << c.what;
      EXPECT_EQ(*found, c.expected) << c.what;
    }
  }
}

TEST(TargetSearch, AUnitMapInPiecesGivesTheSameTargetOrTheSameRefusal) {
  // The unit map's rows are read a row at a time: a map cut inside a scanned
  // row gives the same target; a scan running off the map's region fails at
  // its first undeclared cell, after the rows before it were searched.
  MemoriaJogo whole = world();
  put_unit(whole, 0, 0, 1, 7, cell(10, 10));
  ASSERT_TRUE(whole.set_u8(unit(0) + ov_core::unit::kSightRadius.offset, 5));
  put_unit(whole, 5, 1, 1, 7, cell(13, 11));
  put_unit(whole, 6, 1, 1, 7, cell(9, 14));
  mark(whole, 5, cell(13, 11));
  mark(whole, 6, cell(9, 14));
  const auto found = units::find_target(whole, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, 5u);
  for (const u16 at : {cell(12, 11), cell(14, 11), cell(5, 13), cell(15, 15)}) {
    MemoriaJogo cut = whole;
    ov_test::split_region(cut, kUnitMap + 2u * at);
    const auto got = units::find_target(cut, 0);
    ASSERT_TRUE(got) << at;
    EXPECT_EQ(*got, *found) << at;
  }
  // The map read from 250 rows further on: row 5 of the scan is the map's last
  // row, and the scan fails at cell (5, 6), the first past the region.
  MemoriaJogo off = whole;
  const u32 shifted = kUnitMap + 2u * 256u * 250u;
  ASSERT_TRUE(off.set_u32(ov_core::memory_map::kUnitMap, shifted));
  const auto refused = units::find_target(off, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), off.u16(shifted + 2u * cell(5, 6)).error());
  EXPECT_EQ(refused.error(), off.u16(kUnitMap + 0x20000u + 10u).error());
  // An occupant past the unit table in the last declared row is refused first.
  ASSERT_TRUE(off.set_u16(kUnitMap + 2u * (256u * 255u + 15u), static_cast<u16>(0x4000 | (900u << 3))));
  EXPECT_EQ(units::find_target(off, 0).error(), unported("EnginTrouveCible occupant outside unit table", 0x453F74));
}

TEST(TargetSearch, AnOccupantPastTheUnitTableIsRefused) {
  MemoriaJogo m = world();
  put_unit(m, 0, 0, 1, 7, cell(10, 10));
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kSightRadius.offset, 1));
  mark(m, 900, cell(10, 11));
  EXPECT_EQ(units::find_target(m, 0).error(), unported("EnginTrouveCible occupant outside unit table", 0x453F74));
}

TEST(AutomaticAttack, RunsOnceEvery32FramesStaggeredByUnit) {
  MemoriaJogo m = world();
  put_unit(m, 5, 0, 1, 7, cell(10, 10));
  ASSERT_TRUE(m.set_u8(unit(5) + ov_core::unit::kSightRadius.offset, 3));
  put_unit(m, 6, 1, 1, 2, cell(11, 10));
  mark(m, 6, cell(11, 10));
  for (const u32 frame : {26u, 27u, 28u, 59u}) {
    ASSERT_TRUE(m.set_u8(unit(5) + ov_core::unit::kState.offset, 7));
    ASSERT_TRUE(m.set_u16(unit(5) + ov_core::unit::kTarget.offset, 0xFFFF));
    ASSERT_TRUE(m.set_u32(ov_common::session_addresses::kFrameCounter, frame));
    EXPECT_EQ(units::automatic_attack(m, 5, unit(5), 0, 1), 0u) << frame;
    // An idle unit of a human player is ordered to attack what it found.
    const bool ordered = frame == 27 || frame == 59;
    EXPECT_EQ(*m.u8(unit(5) + ov_core::unit::kState.offset), ordered ? 1 : 7) << frame;
    EXPECT_EQ(*m.u16(unit(5) + ov_core::unit::kTarget.offset), ordered ? 6 : 0xFFFF) << frame;
  }
  // A unit of a human player that is not idle keeps its own order.
  ASSERT_TRUE(m.set_u8(unit(5) + ov_core::unit::kState.offset, 2));
  EXPECT_EQ(units::automatic_attack(m, 5, unit(5), 0, 1), 0u);
}

// --- Occupation ------------------------------------------------------------------------------------

TEST(Occupation, FourCellUnitsCoverTheirWestNorthWestAndNorthNeighbours) {
  MemoriaJogo m = world();
  put_unit(m, 0, 0, 11, 7, 0x0100);
  ASSERT_TRUE(m.set_u16(unit(0) + ov_core::unit::kNextCell.offset, 0x0100));
  for (const u32 c : {0x0100u, 0x00FFu, 0x0000u})
    EXPECT_EQ(by_name(m, "EnginOccupeCase", {0, c, 1}).error().name(), "Core raid spawn provider");
  for (const u32 c : {0x0100u, 0x00FFu, 0x0000u})
    EXPECT_EQ(units::call(m, "EnginOccupeCase", std::vector<u32>{0, c, 1}), 1u) << c;
  EXPECT_EQ(units::occupies(m, 0, 0x0101, 1), 0u);
  EXPECT_EQ(units::occupies(m, 0, 0x0100, 2), 0u);  // a ground unit for the flying class
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kType.offset, 1));
  EXPECT_EQ(units::occupies(m, 0, 0x00FF, 1), 0u);  // one-cell type
  ASSERT_TRUE(m.set_u8(unit(0) + ov_core::unit::kType.offset, 26));
  EXPECT_EQ(units::occupies(m, 0, 0x0100, 1).error(), unported("EnginOccupeCase type outside domain", 0x44246E));
}

TEST(Occupation, TheCellsOfAUnitAndOfItsNextCellByFootprint) {
  // A one-cell type (1) covers its cell and its next cell only; a four-cell
  // type (11) each of them less 0, 1, 0x100 and 0x101. The cell asked about
  // is a 32-bit number compared with those differences as the game computes
  // them, wrapping below cell 0.
  struct Case {
    u8 type;
    u16 at;
    u16 next;
    u32 cell;
    u32 covered;
  };
  const Case cases[] = {
      {1, 0x0505, 0x0909, 0x0505, 1},      {1, 0x0505, 0x0909, 0x0909, 1},      {1, 0x0505, 0x0909, 0x0504, 0},
      {1, 0x0505, 0x0909, 0x0405, 0},      {11, 0x0505, 0x0909, 0x0505, 1},     {11, 0x0505, 0x0909, 0x0504, 1},
      {11, 0x0505, 0x0909, 0x0405, 1},     {11, 0x0505, 0x0909, 0x0404, 1},     {11, 0x0505, 0x0909, 0x0808, 1},
      {11, 0x0505, 0x0909, 0x0506, 0},     {11, 0x0505, 0x0909, 0x0503, 0},     {11, 0x0505, 0x0909, 0x0605, 0},
      {11, 0x0505, 0x0909, 0x0403, 0},     {11, 0x0505, 0x0909, 0x0305, 0},     {11, 0x0505, 0x0909, 0x0304, 0},
      {11, 0x0505, 0x0909, 0x10505, 0},    {11, 0x0000, 0x0000, 0xFFFFFFFF, 1}, {11, 0x0000, 0x0000, 0xFFFFFEFF, 1},
      {11, 0x0000, 0x0000, 0xFFFFFFFE, 0}, {1, 0x0000, 0x0000, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    const units::Occupancy o{0, 2, c.type, c.at, c.next};
    const auto got = units::occupies(o, c.cell, 1);
    ASSERT_TRUE(got) << c.cell;
    EXPECT_EQ(*got, c.covered) << int{c.type} << " " << c.at << " " << c.next << " " << c.cell;
  }
}

TEST(UnitProvider, UnknownNamesAreRefused) {
  MemoriaJogo m = world();
  EXPECT_EQ(units::call(m, "EnginBouge", {}).error(), unported("unknown unit frame provider", 0x45442C));
}

// --- Structure loop ---------------------------------------------------------------------------------

TEST(StructureLoop, CountsStructuresPerPlayerAndClearsItsFlags) {
  MemoriaJogo m = world();
  ASSERT_TRUE(m.set_u32(ov_core::memory_map::kStructuresByOwner + 4 * 2, 77));
  put_structure(m, 0, 0, 1);
  put_structure(m, 1, 0, 2);
  put_structure(m, 2, 1, 9);   // not counted
  put_structure(m, 3, 1, 12);  // not counted
  put_structure(m, 4, 3, 17);  // not counted
  put_structure(m, 5, 4, 1);   // owner 4: no counter
  put_structure(m, 999, 3, 4);
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kStructureFlagA, 1));
  ASSERT_TRUE(m.set_u8(ov_core::memory_map::kStructureFlagB, 1));
  ASSERT_EQ(by_name(m, "CalculBatimentNextEtape"), 0u);
  EXPECT_EQ(*m.u32(ov_core::memory_map::kStructuresByOwner), 2u);
  EXPECT_EQ(*m.u32(0x4DFAAC), 0u);
  EXPECT_EQ(*m.u32(0x4DFAB0), 0u);
  EXPECT_EQ(*m.u32(0x4DFAB4), 1u);
  EXPECT_EQ(byte(m, 0x4DFB9B), 1);  // frame 1 is not a multiple of 25
  EXPECT_EQ(byte(m, 0x4DFB50), 0);
  ASSERT_TRUE(m.set_u32(ov_common::session_addresses::kFrameCounter, 50));
  ASSERT_EQ(by_name(m, "CalculBatimentNextEtape"), 0u);
  EXPECT_EQ(byte(m, 0x4DFB9B), 0);
}

TEST(StructureLoop, DivisorZeroStopsAfterTheHangarReset) {
  MemoriaJogo m = world();
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kStructureDivisor, 0));
  put_structure(m, 0, 0, 1);
  EXPECT_EQ(by_name(m, "CalculBatimentNextEtape").error(),
            unported("CalculBatimentNextEtape divide by zero", 0x4281E5));
  EXPECT_EQ(word(m, 0x4E296C), 0xFFFF);  // hangar lists emptied
  EXPECT_EQ(*m.u32(ov_core::memory_map::kStructuresByOwner), 0u);
}

TEST(StructureLoop, ADismantledStructureGoesToItsOwnStep) {
  MemoriaJogo m = world();
  put_structure(m, 2, 0, 1);
  ASSERT_TRUE(m.set_u8(structure(2) + ov_core::structure::kStatus.offset, 3));
  ASSERT_TRUE(m.set_u8(structure(2) + ov_core::structure::kOwner.offset, 3));
  ASSERT_TRUE(m.set_u16(structure(2) + ov_core::structure::kRuinPoints.offset, 200));
  // The dismantling step notes whose structure it takes down and wears the
  // ruin; the structure stays down until its ruin is gone.
  const auto stepped = by_name(m, "CalculBatimentNextEtape");
  ASSERT_TRUE(stepped.has_value()) << stepped.error().display();
  EXPECT_EQ(byte(m, 0x4DFAB8), 3);
  EXPECT_EQ(byte(m, structure(2) + ov_core::structure::kStatus.offset), 3);
  EXPECT_LE(word(m, structure(2) + ov_core::structure::kRuinPoints.offset), 200);
}

TEST(StructureLoop, LightingIsCalledOnlyWhenTheLitFlagChanges) {
  MemoriaJogo m = world();
  const u16 at = cell(20, 20);
  put_structure(m, 0, 0, 1, at);
  // Player 2 sees the ring around the structure lit.
  for (const u32 c : {at - 257u, at - 256u, at - 255u, at - 1u, at + 1u, at + 255u, at + 256u, at + 257u}) {
    ASSERT_TRUE(m.set_u8(kLight + 0x20000 + c, 0));
  }
  // Whether a frame wrote to player 2's light map.
  const auto lights = [&m]() {
    m.begin();
    EXPECT_EQ(by_name(m, "CalculBatimentNextEtape"), 0u);
    bool wrote = false;
    for (const auto& [address, size] : m.changes()) wrote |= address >= kLight + 0x20000 && address < kLight + 0x30000;
    m.commit();
    return wrote;
  };
  EXPECT_TRUE(lights());
  EXPECT_EQ(byte(m, structure(0) + ov_core::structure::kLit.offset + 2), 1);
  EXPECT_EQ(byte(m, structure(0) + ov_core::structure::kLit.offset + 1), 0);
  EXPECT_EQ(byte(m, structure(0) + ov_core::structure::kLit.offset + 0), 0);  // the owner is skipped
  // A second frame with nothing changed does not light it again.
  EXPECT_FALSE(lights());

  // When the ring goes dark the flag drops and the structure is put out.
  for (const u32 c : {at - 257u, at - 256u, at - 255u, at - 1u, at + 1u, at + 255u, at + 256u, at + 257u}) {
    ASSERT_TRUE(m.set_u8(kLight + 0x20000 + c, kHidden));
  }
  EXPECT_TRUE(lights());
  EXPECT_EQ(byte(m, structure(0) + ov_core::structure::kLit.offset + 2), 0);
}

TEST(StructureLoop, AStructureSeenByAnotherPlayerIsDiscoveredOnce) {
  MemoriaJogo m = world();
  // Type 2 is two cells wide; its reference cell is the west one.
  ASSERT_TRUE(m.set_u16(ov_core::memory_map::kStructureTypes + 52 * 2, 2));
  ASSERT_TRUE(m.set_u8(0x495C30 + 1, 1));
  const u16 at = cell(30, 30);
  put_structure(m, 0, 0, 2, at);
  ASSERT_TRUE(m.set_u8(kDiscovery + 0x10000 * 3 + at + 1, 0));  // player 3 sees the east cell
  const auto discovered = [&m]() {
    m.begin();
    EXPECT_EQ(ov_core::frame::call(m, "CalculBatimentNextEtape", {}), 0u);
    bool wrote = false;
    for (const auto& [address, size] : m.changes())
      wrote |= address >= kDiscovery + 0x30000 && address < kDiscovery + 0x40000;
    m.commit();
    return wrote;
  };
  EXPECT_TRUE(discovered());
  EXPECT_EQ(byte(m, kDiscovery + 0x30000 + at) & kHidden, 0);
  EXPECT_FALSE(discovered());  // the reference cell is known now
}

// Type 2 as a solid footprint of `width` × `height` cells.
void solid_type_2(MemoriaJogo& m, u16 width, u16 height) {
  const u32 type = ov_core::memory_map::kStructureTypes + ov_core::structure_type::kSize * 2;
  ASSERT_TRUE(m.set_u16(type + ov_core::structure_type::kWidth.offset, width));
  ASSERT_TRUE(m.set_u16(type + ov_core::structure_type::kHeight.offset, height));
  for (u32 b = 0; b < u32{width} * height; ++b)
    ASSERT_TRUE(m.set_u8(ov_core::memory_map::kStructureFootprints[2] + b, 1));
}

// Player 2's lighting of a 2 × 2 structure of player 0: the ring is cut at
// the map's edges (it does not wrap to the other side), and a sight map or
// footprint table that is not one region is read cell by cell in order, so
// a cell shown before a hole answers and the hole fails the loop otherwise.
TEST(StructureLoop, LightingAtTheMapEdgesAndAcrossHolesInTheImage) {
  constexpr u32 kTable = ov_core::memory_map::kStructureFootprints[2];
  struct Case {
    const char* name;
    u16 at;
    u32 shown;  // player 2's light map cell shown, 0xFFFFFFFF none
    u32 hole;   // an address taken out of the image, 0 none
    ov_core::Result<u32> result;
    u8 lit;
  };
  constexpr u32 kNone = 0xFFFFFFFFu;
  const auto hole_at = [](u32 address, u32 size) -> ov_core::Result<u32> {
    return ov_core::Unexpected(EngineError::undeclared_access(address, size));
  };
  const Case cases[] = {
      {"bottom edge: left cell of the ring's last row", 0xFFFE, 0xFFFD, 0, 0u, 1},
      {"bottom edge: the top row is no part of the ring", 0xFFFE, 0x00FE, 0, 0u, 0},
      {"top-left corner: right cell of the first row", 0x0000, 0x0002, 0, 0u, 1},
      {"top-left corner: the far corner is no part of the ring", 0x0000, 0xFFFF, 0, 0u, 0},
      {"right edge: the next row's first cell is no part of the ring", 0x40FE, 0x4100, 0, 0u, 0},
      {"right edge: left cell of a middle row", 0x40FE, 0x41FD, 0, 0u, 1},
      {"bottom-right, whole: right cell of the ring's last row", 0xFDFC, 0xFFFE, 0, 0u, 1},
      {"bottom-right, whole: the map's last cell is no part of the ring", 0xFDFC, 0xFFFF, 0, 0u, 0},
      {"bottom-right, whole: left cell of the ring's first row", 0xFDFC, 0xFCFB, 0, 0u, 1},
      {"hole on the ring, nothing shown", 0x0505, kNone, kLight + 0x20000 + 0x0607, hole_at(kLight + 0x20607, 1), 0},
      {"hole on the ring after a shown cell", 0x0505, 0x0604, kLight + 0x20000 + 0x0607, 0u, 1},
      {"hole in the footprint table", 0x0505, 0x0604, kTable + 3, hole_at(kTable + 2, 2), 0},
      {"hole in the discovery map at the centre", 0x0505, 0x0604, kDiscovery + 0x10000 + 0x0505,
       hole_at(kDiscovery + 0x10505, 1), 0},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    solid_type_2(m, 2, 2);
    put_structure(m, 0, 0, 2, c.at);
    if (c.shown != kNone) {
      ASSERT_TRUE(m.set_u8(kLight + 0x20000 + c.shown, 0)) << c.name;
    }
    if (c.hole != 0) ov_test::map::punch_hole(m, c.hole, 1);
    EXPECT_EQ(by_name(m, "CalculBatimentNextEtape"), c.result) << c.name;
    EXPECT_EQ(byte(m, structure(0) + ov_core::structure::kLit.offset + 2), c.lit) << c.name;
  }
}

// Away from the map's edges, each cell of the ring around a structure lights
// it for player 2 on its own: the top and bottom rows whole, the ends of the
// middle rows; a cell of the footprint or two cells out does not. Footprints
// of several widths, the ring's rows up to 10 cells long, and empty ones (no
// width or no height) whose ring is the block of cells around them.
TEST(StructureLoop, EachCellOfTheRingAndNoOtherLightsTheStructure) {
  const u16 at = cell(40, 40);
  struct Size {
    u16 width;
    u16 height;
  };
  for (const Size size :
       {Size{3, 2}, Size{1, 1}, Size{2, 1}, Size{2, 3}, Size{6, 3}, Size{7, 1}, Size{8, 2}, Size{0, 3}, Size{4, 0}}) {
    const int w = size.width;
    const int h = size.height;
    MemoriaJogo start = world();
    solid_type_2(start, size.width, size.height);
    put_structure(start, 0, 0, 2, at);
    MemoriaJogo m = start;
    for (int dy = -2; dy <= h + 1; ++dy) {
      for (int dx = -2; dx <= w + 8; ++dx) {
        m = start;  // each cell from the same image, copied into the last one's buffers
        const auto shown = static_cast<u32>(static_cast<int>(at) + 256 * dy + dx);
        ASSERT_TRUE(m.set_u8(kLight + 0x20000 + shown, 0));
        const bool on_ring = dx >= -1 && dx <= w && dy >= -1 && dy <= h && !(dx >= 0 && dx < w && dy >= 0 && dy < h);
        const std::string where =
            std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dx) + "," + std::to_string(dy);
        EXPECT_EQ(by_name(m, "CalculBatimentNextEtape"), 0u) << where;
        EXPECT_EQ(byte(m, structure(0) + ov_core::structure::kLit.offset + 2), on_ring ? 1 : 0) << where;
      }
    }
  }
}

// The players' map addresses the structure loop reads, one table of
// discovery maps then one of light maps: a hole in the owner's own entries
// is never read, so the other players still light the structure; a hole in
// another player's entry fails the loop at that entry.
TEST(StructureLoop, AHoleInTheMapAddressesFailsOnlyWhereAnEntryIsRead) {
  constexpr u32 kMaps = ov_core::memory_map::kDiscoveryMaps;
  constexpr u32 kLights = ov_core::memory_map::kLightMaps;
  const auto hole_at = [](u32 address, u32 size) -> ov_core::Result<u32> {
    return ov_core::Unexpected(EngineError::undeclared_access(address, size));
  };
  struct Case {
    const char* name;
    u32 hole;  // one byte taken out of the image
    ov_core::Result<u32> result;
    u8 lit;  // player 2's lit flag after the loop
  };
  const Case cases[] = {
      {"the owner's discovery map address", kMaps, 0u, 1},
      {"the owner's light map address", kLights + 3, 0u, 1},
      {"player 1's discovery map address", kMaps + 4, hole_at(kMaps + 4, 4), 0},
      {"player 2's light map address", kLights + 8, hole_at(kLights + 8, 4), 0},
      {"player 3's light map address, after player 2's lighting", kLights + 15, hole_at(kLights + 12, 4), 1},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    solid_type_2(m, 2, 2);
    const u16 at = cell(40, 40);
    put_structure(m, 0, 0, 2, at);
    ASSERT_TRUE(m.set_u8(kLight + 0x20000 + at - 257u, 0)) << c.name;  // player 2 sees a corner of the ring
    ov_test::map::punch_hole(m, c.hole, 1);
    EXPECT_EQ(by_name(m, "CalculBatimentNextEtape"), c.result) << c.name;
    EXPECT_EQ(byte(m, structure(0) + ov_core::structure::kLit.offset + 2), c.lit) << c.name;
  }
}

// A hole in a structure record's owner or status byte: an empty slot is
// passed over when its status is there to read, whatever its owner byte; a
// standing structure fails on the first of the two bytes missing, the
// status before the owner.
TEST(StructureLoop, AHoleInTheOwnerOrStatusFailsOnlyWhereTheLoopReads) {
  const auto hole_at = [](u32 address) -> ov_core::Result<u32> {
    return ov_core::Unexpected(EngineError::undeclared_access(address, 1));
  };
  const u32 owner = structure(0) + ov_core::structure::kOwner.offset;
  const u32 status = structure(0) + ov_core::structure::kStatus.offset;
  struct Case {
    const char* name;
    bool standing;
    u32 hole;
    u32 size;
    ov_core::Result<u32> result;
  };
  const Case cases[] = {
      {"an empty slot without its owner byte", false, owner, 1, 0u},
      {"an empty slot without its status", false, status, 1, hole_at(status)},
      {"a structure without its owner byte", true, owner, 1, hole_at(owner)},
      {"a structure without its status", true, status, 1, hole_at(status)},
      {"a structure without either", true, owner, 2, hole_at(status)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    if (c.standing) put_structure(m, 0, 0, 1, cell(20, 20));
    ov_test::map::punch_hole(m, c.hole, c.size);
    EXPECT_EQ(by_name(m, "CalculBatimentNextEtape"), c.result) << c.name;
  }
}

// Each structure is tested on the maps as the structures before it left
// them: a structure standing on the cells another one's discovery just
// uncovered is already discovered, and several structures of one type each
// find their own centre.
TEST(StructureLoop, EachStructureSeesTheDiscoveriesOfTheOnesBefore) {
  const auto discovery_writes = [](std::initializer_list<u16> cells) {
    MemoriaJogo m = world();
    solid_type_2(m, 2, 2);
    u32 i = 0;
    for (const u16 at : cells) {
      put_structure(m, i++, 0, 2, at);
      EXPECT_TRUE(m.set_u8(kDiscovery + 0x30000 + at + 1u, 0));  // player 3 sees the east cell
    }
    m.begin();
    EXPECT_EQ(by_name(m, "CalculBatimentNextEtape"), 0u);
    std::vector<std::pair<u32, std::size_t>> writes;
    for (const auto& change : m.changes()) {
      if (change.first >= kDiscovery + 0x30000 && change.first < kDiscovery + 0x40000) writes.push_back(change);
    }
    m.commit();
    for (const u16 at : cells) EXPECT_EQ(byte(m, kDiscovery + 0x30000 + at) & kHidden, 0) << at;
    return writes;
  };
  const u16 a = cell(30, 30);
  const u16 b = cell(60, 40);
  const auto one = discovery_writes({a});
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(discovery_writes({a, a}), one);
  const auto other = discovery_writes({b});
  auto both = one;
  both.insert(both.end(), other.begin(), other.end());
  EXPECT_EQ(discovery_writes({a, b}), both);
}

// Each other player's lit flag follows that player's own light map, set
// and cleared alike, whatever non-zero byte it held; the owner's flag is left
// as it is, and a structure of nobody's (owner 200) is lit for all four.
// Every player has discovered the footprint; footprints with and without
// middle rows, each player seeing a different part of the ring. (Player 0's
// flag changes only where player 0 owns the structure: lighting it for the
// local player redraws the minimap, which this world has not set up.)
TEST(StructureLoop, EachPlayersLitFlagFollowsItsOwnLightMap) {
  struct Case {
    u8 owner;
    u8 seeing;  // bit p: player p's light map shows a cell of the ring
    u32 before;
    u32 after;  // the four lit flags, player p's in byte p
  };
  const Case cases[] = {
      {0, 0b0100, 0x00000000, 0x00010000},   {0, 0b1010, 0x01010101, 0x01000101}, {2, 0b1111, 0x00000001, 0x01000101},
      {200, 0b0001, 0x01010101, 0x00000001}, {1, 0b1101, 0x80007F01, 0x80017F01}, {3, 0b0000, 0x80010100, 0x80000000},
      {0, 0b0010, 0x00000000, 0x00000100},   {0, 0b1000, 0x00000000, 0x01000000}, {2, 0b0000, 0x00000100, 0x00000000},
      {0, 0b0110, 0x00000100, 0x00010100},   {3, 0b0101, 0x00000001, 0x00010001},
  };
  struct Size {
    u16 width;
    u16 height;
  };
  const u16 at = cell(40, 40);
  for (const Size size : {Size{1, 1}, Size{2, 2}, Size{3, 2}, Size{6, 3}}) {
    const u32 w = size.width;
    const u32 h = size.height;
    // The ring cell player p sees: the top-left corner, the right end of the
    // first middle row, the middle of the bottom row, the left end of the
    // last middle row.
    const u32 seen[4] = {at - 257u, at + w, at + 256u * h + w / 2, at + 256u * (h - 1) - 1u};
    for (const Case& c : cases) {
      MemoriaJogo m = world();
      solid_type_2(m, size.width, size.height);
      put_structure(m, 0, c.owner, 2, at);
      ASSERT_TRUE(m.set_u32(structure(0) + ov_core::structure::kLitAll.offset, c.before));
      for (u32 p = 0; p < 4; ++p) {
        for (u32 r = 0; r < h; ++r) {
          for (u32 q = 0; q < w; ++q) ASSERT_TRUE(m.set_u8(kDiscovery + 0x10000 * p + at + 256 * r + q, 0));
        }
        if (((c.seeing >> p) & 1u) != 0) {
          ASSERT_TRUE(m.set_u8(kLight + 0x10000 * p + seen[p], 0));
        }
      }
      const std::string name = std::to_string(w) + "x" + std::to_string(h) + " owner " + std::to_string(c.owner) +
                               " seeing " + std::to_string(c.seeing);
      const auto stepped = by_name(m, "CalculBatimentNextEtape");
      EXPECT_TRUE(stepped.has_value()) << name << ": " << (stepped ? std::string() : stepped.error().display());
      EXPECT_EQ(*m.u32(structure(0) + ov_core::structure::kLitAll.offset), c.after) << name;
    }
  }
}

// A one-cell footprint whose table byte is empty has its centre far from its
// reference cell: a player who has not discovered that centre still looks at
// the reference cell, and discovers the structure when it shows there. With
// the byte solid the centre is the reference cell itself, discovered here,
// and nothing is discovered anew.
TEST(StructureLoop, AOneCellFootprintIsDiscoveredByItsCellWhenItsCentreLiesElsewhere) {
  for (const bool solid : {false, true}) {
    MemoriaJogo m = world();
    solid_type_2(m, 1, 1);
    ASSERT_TRUE(m.set_u8(ov_core::memory_map::kStructureFootprints[2], solid ? 1 : 0));
    const u16 at = cell(30, 30);
    put_structure(m, 0, 0, 2, at);
    ASSERT_TRUE(m.set_u8(kDiscovery + 0x30000 + at, 0));  // player 3 sees the reference cell
    m.begin();
    EXPECT_EQ(by_name(m, "CalculBatimentNextEtape"), 0u) << solid;
    bool discovered = false;
    for (const auto& [address, size] : m.changes())
      discovered |= address >= kDiscovery + 0x30000 && address < kDiscovery + 0x40000;
    m.commit();
    EXPECT_EQ(discovered, !solid) << solid;
  }
}

// The counts per owner, rewritten by the loop, come back as they were when
// its step is rolled back; committed, they are the loop's counts.
TEST(StructureLoop, ARollbackRestoresTheCountsPerOwner) {
  MemoriaJogo m = world();
  for (u32 o = 0; o < 4; ++o) ASSERT_TRUE(m.set_u32(ov_core::memory_map::kStructuresByOwner + 4 * o, 70 + o));
  put_structure(m, 0, 0, 1);
  put_structure(m, 1, 2, 1);
  put_structure(m, 2, 2, 4);
  for (const bool keep : {false, true}) {
    m.begin();
    ASSERT_EQ(by_name(m, "CalculBatimentNextEtape"), 0u);
    if (keep) {
      m.commit();
    } else {
      m.rollback();
    }
    const std::array<u32, 4> expected = keep ? std::array<u32, 4>{1, 0, 2, 0} : std::array<u32, 4>{70, 71, 72, 73};
    for (u32 o = 0; o < 4; ++o) EXPECT_EQ(*m.u32(ov_core::memory_map::kStructuresByOwner + 4 * o), expected[o]) << o;
  }
}

// A step table that does not lie in one region is read entry by entry: a
// structure whose entry is there steps, one whose entry is missing fails
// where it is read.
TEST(StructureLoop, AHoleInTheStepTableFailsOnlyTheTypeWhoseEntryItTakes) {
  const u32 entry_4 = ov_core::memory_map::kStructureStepTable + 4 * 3;
  for (const u8 type : {u8{1}, u8{4}}) {
    MemoriaJogo m = world();
    put_structure(m, 0, 0, type, cell(20, 20));
    ov_test::map::punch_hole(m, entry_4, 1);
    const ov_core::Result<u32> expected =
        type == 4 ? ov_core::Result<u32>(ov_core::Unexpected(EngineError::undeclared_access(entry_4, 4))) : 0u;
    EXPECT_EQ(by_name(m, "CalculBatimentNextEtape"), expected) << int{type};
  }
}

TEST(StructureStep, DispatchesOnTheTargetTheTableGives) {
  struct Case {
    u8 type;
    u32 target;
    ov_core::Result<u32> expected;
  };
  const auto err = [](std::string_view n, u32 a) -> ov_core::Result<u32> { return ov_core::unported(n, a); };
  const Case cases[] = {
      {1, 0x4281C0, 0u},
      // Type 5 goes to the production structures' step, the others to the support step.
      {5, 0x42698D, 0u},
      {6, 0x42698D, err("Building support type", 0x426910)},
      {8, 0x426A08, 0u},
      {6, 0x427D5D, err("Building loop completion type", 0x426910)},
      {17, 0x427ED9, 0u},
      {18, 0x427EEC, 0u},
      {6, 0x427EEC, err("Type18 building dispatch", 0x427EEC)},
      {3, 0x426AFF, 0u},  // a cave nobody lives in stays still
      {4, 0x426AFF, err("BatimentNextEtape type-3 body", 0x426AFF)},
      {7, 0x426E43, err("Turret structure type", 0x426910)},
      {10, 0x427549, 0u},  // a turret nobody mans stays still
      {12, 0x427BB7, 0u},  // a closed gate nobody clicks stays still
      {19, 0x42803C, 0u},  // a hospital without staff treats nobody
      {4, 0x42803C, err("Hospital structure type", 0x42803C)},
      {2, 0x426C10, 0u},  // an empty dwelling does not grow
      {7, 0x426D61, 0u},  // nor does an empty research structure research
      {8, 0x426D61, err("Research building requires type 7 at native switch", 0x426910)},
      {6, 0x428095, 0u},
      {7, 0x428095, err("Building loop tails type", 0x426910)},
      {20, 0x427DA4, 0u},  // a type-20 structure nobody houses waits
      {3, 0x401000, err("BatimentNextEtape type 3", 0x401000)},
      {4, 0x401000, err("BatimentNextEtape type switch", 0x401000)},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = world();
    set_structure_target(m, c.type, c.target);
    put_structure(m, 8, 0, c.type);
    EXPECT_EQ(by_name(m, "BatimentNextEtape", {8}), c.expected) << int{c.type};
  }
  // Types outside 1 to 21 have no step.
  for (const u8 type : {u8{0}, u8{22}, u8{255}}) {
    MemoriaJogo m = world();
    put_structure(m, 8, 0, type);
    EXPECT_TRUE(ov_core::structure_step::next(m, 8)) << int{type};
  }
}

}  // namespace

// --- On the synthetic CD's stage ---------------------------------------------------------------

namespace {

TEST(SyntheticStage, LoopsStepThroughThePlantedTablesUntilTheFirstHandlerNotInTheEngine) {
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  namespace me = ov_core::mission_entry;
  auto loaded =
      me::load_stage(cd.files(), {}, ov_core::stage_name::Stage{false, 0, 1}, cd.monde02, cd.monstre, cd.textes);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  MemoriaJogo& m = *loaded;
  // Every unit steps and is counted, the machines of type 11 included.
  const auto stepped = by_name(m, "CalculEnginNextEtape");
  ASSERT_TRUE(stepped.has_value()) << stepped.error().display();
  EXPECT_EQ(word(m, by_type(0, 0)), 2);
  EXPECT_EQ(word(m, by_type(0, 9)), 2);
  EXPECT_EQ(word(m, by_type(0, 11)), 1);
  EXPECT_EQ(word(m, by_type(1, 0)), 2);
  // Structures 0 and 1 have the empty step; structure 2 (type 5) runs the
  // production structures' step.
  const auto structures = by_name(m, "CalculBatimentNextEtape");
  EXPECT_TRUE(structures.has_value()) << structures.error().display();
  // The pass now goes through every structure of player 0.
  EXPECT_EQ(*m.u32(ov_core::memory_map::kStructuresByOwner), 4u);
}

}  // namespace

}  // namespace unit_step_test
