/*
 * Checks that a World gives the same results in its three execution modes. In mode 0 a phase runs
 * on a projection, a separate image built from the typed state. In modes 1 and 2, phases 2 and 3
 * run on the world's own image inside an undo transaction, and the typed state is then updated
 * from what was written. Mode 1 does not record everything, so a failed input step is run again on
 * a recording image to obtain its full player log. The tests supply small phases that write, fail
 * or throw, then compare snapshots, images and typed states.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "common/session_addresses.hpp"
#include "frame/main_loop.hpp"
#include "input/input_step.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/fixture.hpp"
#include "support/state_fixture.hpp"
#include "support/world_fixture.hpp"
#include "util/fatal.hpp"
#include "world/world.hpp"

namespace world_modes_test {

namespace {

using ov_core::EngineError;
using ov_core::Fatal;
using ov_core::Result;
using ov_core::u16;
using ov_core::u32;
using ov_core::u64;
using ov_core::u8;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::memory::MemoriaJogo;
using ov_core::player::DeclaredInput;
using ov_core::state::GameState;
using ov_core::world::Clock;
using ov_core::world::World;
using ov_test::FnPhase;
using ov_test::passed;

constexpr u32 kScratch = 0x496100;  // a byte of the fixture's executable stretch no view reads
constexpr u32 kTaskTable = ov_core::memory_map::kTasks;
constexpr u32 kGameTick = ov_core::memory_map::kGameTick;

// Mode 0 is what a loaded world starts in, so the setter is called only for the in-place modes and
// a mode 0 world is tested exactly as load left it.
World world_in_mode(u32 mode) {
  auto w = World::load(ov_test::state_image(), Clock{0, 0, 20});
  EXPECT_TRUE(w.has_value());
  if (mode != 0) {
    EXPECT_TRUE(w->set_execution_mode(mode).has_value());
  }
  return std::move(w).value();
}

// The state a full inspection of the world's image finds.
GameState inspected(const World& w) {
  // Reads the state from the image bytes alone, which makes it an independent check on the state
  // that World keeps up to date step by step.
  auto r = GameState::inspect(w.memory());
  EXPECT_TRUE(r.has_value());
  return r->state;
}

// --- Setting the mode -------------------------------------------------------------

TEST(ExecutionMode, ModesAboveTwoAndInPlaceModesWithoutAMissionAreRefused) {
  World w = world_in_mode(0);
  EXPECT_EQ(w.set_execution_mode(3).error(), EngineError::invalid_execution_mode(3));
  // A world made this way has no mission loaded, so there is no frame state for an in-place step
  // to update. Modes 1 and 2 are refused with the same error as an unknown mode, while mode 0
  // stays available.
  auto empty = World::create(20, 0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->set_execution_mode(1).error(), EngineError::invalid_execution_mode(1));
  EXPECT_EQ(empty->set_execution_mode(2).error(), EngineError::invalid_execution_mode(2));
  EXPECT_TRUE(empty->set_execution_mode(0).has_value());
}

TEST(ExecutionMode, EachModeSetsItsRecordingBaselineAndEmptiesTheLogs) {
  struct Case {
    u32 mode;
    bool record_all;
    bool baseline;
  };
  for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}, Case{0, true, false}}) {
    // Starting from mode 2 means that both the baseline and full recording are on beforehand, so a
    // switch to 0 must drop the first and a switch to 1 the second. The case for 2 sets the mode
    // the world already has, and the logs are emptied even then.
    World w = world_in_mode(2);
    const FnPhase phase([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
      ov_core::player::event(m, ov_core::player::event_kind::kOrder, 1, {});
      return passed(in);
    });
    ASSERT_TRUE(w.input_step(3, FrameInput{}, DeclaredInput{}, phase).has_value());
    ASSERT_FALSE(w.player_events().empty());
    // Cloned after the step, because the step may change the image; the comparison at the end is
    // about the mode switch alone.
    const MemoriaJogo image = w.memory().clone();
    ASSERT_TRUE(w.set_execution_mode(c.mode).has_value());
    EXPECT_EQ(w.execution_mode(), c.mode);
    EXPECT_EQ(w.memory().record_all(), c.record_all);
    EXPECT_EQ(w.baseline().has_value(), c.baseline);
    EXPECT_TRUE(w.player_events().empty());
    EXPECT_TRUE(w.frame_events().empty());
    EXPECT_EQ(ov_test::image_difference(image, w.memory()), "");
  }
}

// --- Steps in place ---------------------------------------------------------------

TEST(InPlaceStep, RunsOnTheWorldsOwnImageAndCommitsItsUndoLog) {
  for (const u32 mode : {1u, 2u}) {
    for (const u32 p : {2u, 3u}) {
      World w = world_in_mode(mode);
      const u64 revision = w.revision();
      const u64 ticks = w.ticks();
      // Holds the address of the image the phase was given. Comparing it with the world's own
      // image shows whether the step ran in place or on a projection.
      const MemoriaJogo* seen = nullptr;
      bool record_all = false;
      const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
        seen = &m;
        record_all = m.record_all();
        EXPECT_TRUE(m.in_transaction());
        EXPECT_TRUE(m.set_u8(kScratch, 0x5C).has_value());
        return passed(in);
      });
      ASSERT_TRUE(w.frame_step(p, FrameInput{}, phase).has_value());
      EXPECT_EQ(seen, &w.memory()) << "mode " << mode;  // no projection
      EXPECT_EQ(record_all, mode == 2);
      EXPECT_FALSE(w.memory().in_transaction());
      // The commit must also empty the log; entries left over from this step would otherwise still
      // be there when the next one begins.
      EXPECT_TRUE(w.memory().undo_log().empty());
      EXPECT_EQ(*w.memory().u8(kScratch), 0x5C);
      EXPECT_EQ(w.revision(), revision + 1);
      // Phase 2 leaves the tick count alone and phase 3 adds one, whereas the revision goes up for
      // both.
      EXPECT_EQ(w.ticks(), ticks + (p == 3 ? 1 : 0));
      EXPECT_EQ(w.last_phase(), p);
    }
  }
}

TEST(InPlaceStep, PhaseOneTakesTheProjectionAndStaysInItsMode) {
  World w = world_in_mode(1);
  const MemoriaJogo* seen = nullptr;
  // Starts as true so that the false expected below can only come from the phase having run and
  // read the flag.
  bool record_all = true;
  const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
    seen = &m;
    record_all = m.record_all();
    return passed(in);
  });
  ASSERT_TRUE(w.frame_step(1, FrameInput{}, phase).has_value());
  EXPECT_NE(seen, &w.memory());
  EXPECT_FALSE(record_all);  // the projection records as mode 1 does
  EXPECT_EQ(w.execution_mode(), 1u);
  EXPECT_TRUE(w.baseline().has_value());
  EXPECT_EQ(w.last_phase(), 1u);
  EXPECT_EQ(w.ticks(), 1u);
}

TEST(InPlaceStep, AnImageTheTypedStateNoLongerDescribesIsAProjectionMismatch) {
  World w = world_in_mode(1);
  // A phase whose write escapes the undo transaction (it commits early), so
  // the incremental update never sees it.
  const FnPhase sneaky([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
    // Ending the transaction here keeps the next write out of the undo log. A new transaction is
    // opened afterwards so that the step still finds one to commit when the phase returns.
    m.commit();
    EXPECT_TRUE(m.set_u8(ov_test::unit_record(m, 3) + ov_core::unit::kType.offset, 0x3F).has_value());
    m.begin();
    return passed(in);
  });
  // The step succeeds, since the update looks only at logged writes. The typed state now holds the
  // old type of unit 3 while the image holds 0x3F, and this stays unnoticed until something needs
  // a projection.
  ASSERT_TRUE(w.frame_step(3, FrameInput{}, sneaky).has_value());
  const FnPhase phase([](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> { return passed(in); });
  // Phase 1 needs a projection even in mode 1, and the mismatch is found while building it, before
  // the phase is called.
  EXPECT_EQ(w.frame_step(1, FrameInput{}, phase).error(), EngineError::execution_projection_mismatch());
  EXPECT_EQ(phase.calls(), 0);
  EXPECT_EQ(w.project().error(), EngineError::execution_projection_mismatch());
  const auto before = ov_test::snapshot(w);
  EXPECT_EQ(w.set_execution_mode(2).error(), EngineError::execution_projection_mismatch());
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
}

TEST(ExecutionMode, EnteringAnInPlaceModeWritesAnEditedStateIntoTheImage) {
  for (const u32 mode : {1u, 2u}) {
    World w = world_in_mode(0);
    // In mode 0 the typed state may be edited directly; the image does not follow until a
    // projection is made or an in-place mode is entered.
    w.state_mut().frame->units[11].cell = 0x2345;
    w.state_mut().park_miller_seed = 99;
    auto expected = w.project();
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(w.set_execution_mode(mode).has_value());
    EXPECT_EQ(ov_test::image_difference(w.memory(), *expected), "") << mode;
    // Reads the raw record, where the cell is the 16-bit field at offset 8, to confirm that the
    // edit reached the bytes and not just the typed state.
    EXPECT_EQ(*w.memory().u16(ov_test::unit_record(w.memory(), 11) + 8), 0x2345);
    EXPECT_TRUE(w.state() == inspected(w));
    EXPECT_TRUE(w.project().has_value());  // the state describes the image
    EXPECT_FALSE(w.memory().in_transaction());
    EXPECT_TRUE(w.memory().undo_log().empty());
  }
}

TEST(InPlaceStep, PhasesOtherThanTwoAndThreeAreRefusedBeforeAnythingRuns) {
  for (const u32 mode : {1u, 2u}) {
    World w = world_in_mode(mode);
    const auto before = ov_test::snapshot(w);
    const FnPhase phase([](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> { return passed(in); });
    // The error carries the refused number, 4 here and 0 below, and the call count of zero shows
    // that the check comes before the phase.
    EXPECT_EQ(w.input_step(4, FrameInput{}, DeclaredInput{}, phase).error(), EngineError::invalid_frame_phase(4));
    EXPECT_EQ(w.frame_step(0, FrameInput{}, phase).error(), EngineError::invalid_frame_phase(0));
    EXPECT_EQ(phase.calls(), 0);
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
  }
}

// --- Failure in every mode ---------------------------------------------------------

struct Failure {
  const char* name;
  // Changes the image in one particular way; the phase that calls it then fails or throws, so
  // whatever it did has to be undone.
  std::function<void(MemoriaJogo&)> before_failing;
};

// Each entry is a different kind of change that a rollback must reverse: plain writes, fields the
// typed state mirrors, regions added or removed, a moved table pointer and the order queue. A new
// way of changing the image deserves an entry here, since both failure tests run through the whole
// list.
std::vector<Failure> failures() {
  return {
      {"writes", [](MemoriaJogo& m) { EXPECT_TRUE(m.set_u32(kScratch, 0xDEADBEEF).has_value()); }},
      {"writes a span", [](MemoriaJogo& m) { EXPECT_TRUE(m.write(kScratch, ov_test::filled(40, 3)).has_value()); }},
      {"writes unit, structure, task and global fields",
       [](MemoriaJogo& m) {
         EXPECT_TRUE(m.set_u8(ov_test::unit_record(m, 5) + ov_core::unit::kState.offset, 0).has_value());
         EXPECT_TRUE(m.set_u8(ov_test::structure_record(7) + ov_core::structure::kStatus.offset, 9).has_value());
         EXPECT_TRUE(m.set_u32(kTaskTable + 12, 77).has_value());
         EXPECT_TRUE(m.set_u32(kGameTick, 1).has_value());
       }},
      {"declares", [](MemoriaJogo& m) { EXPECT_TRUE(m.declare(0x7800000, ov_test::filled(64)).has_value()); }},
      {"removes", [](MemoriaJogo& m) { EXPECT_TRUE(m.remove(ov_test::kFixtureThreadData).has_value()); }},
      {"moves the unit table",
       [](MemoriaJogo& m) { EXPECT_TRUE(m.set_u32(ov_core::memory_map::kUnitTablePtr, 0x1234).has_value()); }},
      {"queues and changes the seeds",
       [](MemoriaJogo& m) {
         // The queue is changed through its own accessor and not by a memory write, so restoring
         // bytes alone would leave this order behind.
         m.order_queue().put(40, {{1}, 0});
         EXPECT_TRUE(m.set_u32(ov_core::memory_map::kRandomSeed, 1).has_value());
       }},
  };
}

TEST(FailedStep, LeavesTheWorldExactlyAsItWasInEveryMode) {
  const EngineError failure = EngineError::unported_callee("test phase", 0x42C868);
  for (const u32 mode : {0u, 1u, 2u}) {
    for (const Failure& f : failures()) {
      for (const u32 p : {2u, 3u}) {
        World w = world_in_mode(mode);
        // Taken after the mode is set, so the baseline and recording flag of that mode are part of
        // what must survive.
        const auto before = ov_test::snapshot(w);
        const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput) -> Result<PhaseResult> {
          f.before_failing(m);
          return ov_core::fail(failure);
        });
        EXPECT_EQ(w.frame_step(p, FrameInput{}, phase).error(), failure);
        EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "")
            << "mode " << mode << ", " << f.name << ", phase " << p;
        EXPECT_TRUE(w.usable());
      }
    }
  }
}

// A fatal error unwinding through an in-place step: the undo transaction is
// rolled back on the way out, so the image is never left half-written.
TEST(FailedStep, AFatalErrorInPlaceIsRolledBackWhileUnwinding) {
  for (const u32 mode : {0u, 1u, 2u}) {
    for (const Failure& f : failures()) {
      World w = world_in_mode(mode);
      auto before = ov_test::snapshot(w);
      const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput) -> Result<PhaseResult> {
        // Logged before the throw, so the snapshot comparison also fails if the event of an
        // abandoned step stays in the player log. This differs from a step that returns an error,
        // which keeps its events.
        ov_core::player::event(m, ov_core::player::event_kind::kOrder, 2, {});
        f.before_failing(m);
        ov_core::fatal("test fatal");
      });
      EXPECT_THROW((void)w.input_step(3, FrameInput{}, DeclaredInput{}, phase), Fatal);
      EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << "mode " << mode << ", " << f.name;
      EXPECT_TRUE(w.usable());
      // The world goes on stepping.
      const FnPhase next([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
        EXPECT_TRUE(m.set_u8(kScratch, 1).has_value());
        return passed(in);
      });
      EXPECT_TRUE(w.frame_step(2, FrameInput{}, next).has_value());
    }
  }
}

TEST(FailedStep, AnInputStepKeepsThePlayerEventsEachModeRecords) {
  const EngineError failure = EngineError::undeclared_access(0x10, 4);
  // A key read logs only while recording everything; an order always logs.
  const auto logging_then_failing = [&](MemoriaJogo& m, u32, FrameInput) -> Result<PhaseResult> {
    EXPECT_TRUE(ov_core::player::key(m, 0x10, 0x401111).has_value());
    ov_core::player::event(m, ov_core::player::event_kind::kOrder, 0x402222, {});
    EXPECT_TRUE(m.set_u8(kScratch, 0xEE).has_value());
    return ov_core::fail(failure);
  };
  struct Case {
    u32 mode;
    // How often the phase is called for a single input step: twice in mode 1, where the failed run
    // is followed by a replay.
    int runs;
    std::vector<u32> sites;
  };
  const Case cases[] = {
      {0, 1, {0x401111, 0x402222}},  // the projection records everything
      {1, 2, {0x401111, 0x402222}},  // the replay records everything
      {2, 1, {0x401111, 0x402222}},
  };
  for (const Case& c : cases) {
    World w = world_in_mode(c.mode);
    auto before = ov_test::snapshot(w);
    const FnPhase phase(logging_then_failing);
    // In mode 1 the first run logs only the order at 0x402222, because the key read needs full
    // recording. Finding 0x401111 as well shows that the log kept is the one from the replay.
    EXPECT_EQ(w.input_step(3, FrameInput{}, DeclaredInput{}, phase).error(), failure);
    EXPECT_EQ(phase.calls(), c.runs) << "mode " << c.mode;
    std::vector<u32> sites;
    for (const auto& e : w.player_events()) sites.push_back(e.site());
    EXPECT_EQ(sites, c.sites) << "mode " << c.mode;
    // The player log is the one thing a failed input step may change. Copying it into the old
    // snapshot lets the comparison cover all the rest.
    before.player_events = w.player_events();
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << "mode " << c.mode;
  }
}

TEST(FailedStep, AModeOneReplayThatDoesNotFailTheSameWayIsAMismatch) {
  struct Case {
    const char* name;
    std::optional<EngineError> replay;  // nothing: the replay succeeds
  };
  const Case cases[] = {
      {"replay succeeds", std::nullopt},
      {"replay fails differently", EngineError::undeclared_access(0x20, 4)},
  };
  for (const Case& c : cases) {
    World w = world_in_mode(1);
    // A first input step leaves player events in the log.
    const FnPhase first([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
      ov_core::player::event(m, ov_core::player::event_kind::kOrder, 0x403333, {});
      return passed(in);
    });
    DeclaredInput d;
    // Gives the world a cursor position to remember, (10, 20), which the later input without a
    // cursor is completed from.
    d.mouse_valid = true;
    d.x = 10;
    d.y = 20;
    ASSERT_TRUE(w.input_step(2, FrameInput{}, d, first).has_value());
    const auto before = ov_test::snapshot(w);
    std::vector<DeclaredInput> inputs;
    const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
      // Copies the input as the phase sees it, one entry per run, so that the first run and the
      // replay can be compared.
      inputs.push_back(m.runtime()->input);
      EXPECT_TRUE(m.set_u8(kScratch, 0xAB).has_value());
      ov_core::player::event(m, ov_core::player::event_kind::kOrder, 0x404444, {});
      // The recording flag tells the two runs apart. It is off in the first mode 1 run, which
      // always fails at 0x10; it is on in the replay, which then succeeds or fails at 0x20 as the
      // case demands.
      if (!m.record_all()) return ov_core::fail(EngineError::undeclared_access(0x10, 4));
      if (c.replay) return ov_core::fail(*c.replay);
      return passed(in);
    });
    DeclaredInput again;  // no cursor: completed from the last step
    again.keys[0x20] = 0x8000;
    EXPECT_EQ(w.input_step(3, FrameInput{}, again, phase).error(), EngineError::execution_replay_mismatch()) << c.name;
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1], inputs[0]);  // the replay ran with the failed run's input
    EXPECT_EQ(inputs[0].x, 10u);
    // Unlike an ordinary failure, a mismatch keeps no events of its own: the log still holds the
    // order at 0x403333 from the first step, and 0x404444 appears from neither run.
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << c.name;
  }
}

// --- Incremental update against full inspection ----------------------------------

struct Write {
  const char* name;
  // The second argument is the step number, 1 to 3, so that repeated steps write different values
  // and a stale typed state shows up.
  std::function<void(MemoriaJogo&, int)> apply;
};

std::vector<Write> writes() {
  return {
      {"unit fields",
       [](MemoriaJogo& m, int k) {
         for (u32 i = 0; i < 40; ++i) {
           // Scatters the writes over the table: with k = 1 the records are 1, 38, 75 and so on,
           // and i = 22 wraps from 815 to 15. As 37 and 800 share no factor, the 40 records are
           // distinct.
           const u32 rec = ov_test::unit_record(m, (i * 37 + static_cast<u32>(k)) % 800);
           EXPECT_TRUE(
               m.set_u16(rec + ov_core::unit::kCell.offset, static_cast<u16>(i + static_cast<u32>(k))).has_value());
           EXPECT_TRUE(
               m.set_u8(rec + ov_core::unit::kHitPoints.offset, 3).has_value());  // hit points: outside the view
         }
       }},
      {"a write across two unit records",
       [](MemoriaJogo& m, int k) {
         // Records are 276 bytes long, so 12 bytes from offset 270 cover the last 6 of unit 10 and
         // the first 6 of unit 11. One logged write must therefore refresh two units.
         EXPECT_TRUE(m.write(ov_test::unit_record(m, 10) + 270, ov_test::filled(12, static_cast<u8>(k))).has_value());
       }},
      {"structures and globals",
       [](MemoriaJogo& m, int k) {
         EXPECT_TRUE(
             m.set_u8(ov_test::structure_record(999) + ov_core::structure::kLit.entry<3>().offset, static_cast<u8>(k))
                 .has_value());
         EXPECT_TRUE(m.set_u32(kGameTick, static_cast<u32>(1000 + k)).has_value());
         EXPECT_TRUE(m.set_u16(ov_common::session_addresses::kCursorX, static_cast<u16>(k)).has_value());
       }},
      {"the AI runtime",
       [](MemoriaJogo& m, int k) {
         EXPECT_TRUE(m.set_u32(kTaskTable + 96 * 4 + 84, static_cast<u32>(k)).has_value());
       }},
      {"both seeds",
       [](MemoriaJogo& m, int k) {
         EXPECT_TRUE(m.set_u32(ov_core::memory_map::kRandomSeed, static_cast<u32>(k) * 16807u).has_value());
         EXPECT_TRUE(m.set_u32(ov_test::kFixtureThreadData + 12, static_cast<u32>(k) + 5).has_value());
       }},
      {"a declared region (full path)",
       [](MemoriaJogo& m, int k) {
         // The address moves with the step (0x7901000, 0x7902000, 0x7903000) because declaring
         // over an existing region would fail.
         EXPECT_TRUE(m.declare(0x7900000 + 0x1000 * static_cast<u32>(k), ov_test::filled(16)).has_value());
         EXPECT_TRUE(m.set_u8(ov_test::unit_record(m, 2), static_cast<u8>(k)).has_value());
       }},
      {"a moved unit table (full path)",
       [](MemoriaJogo& m, int k) {
         // The tables start 0x100000 apart and take 800 * 276 = 220800 bytes each, so they do not
         // overlap. After the pointer moves, all units must be read from the new place although
         // their old records were never written.
         const u32 table = 0x2800000 + 0x100000 * static_cast<u32>(k);
         EXPECT_TRUE(m.declare(table, ov_test::filled(800 * 276, static_cast<u8>(k))).has_value());
         EXPECT_TRUE(m.set_u32(ov_core::memory_map::kUnitTablePtr, table).has_value());
       }},
      {"a moved rand seed (full path)",
       [](MemoriaJogo& m, int k) {
         // The pointer shifts by 4, then 8, then 0 bytes, so the seed is read from a different
         // word without the seed itself being written.
         EXPECT_TRUE(m.set_u32(ov_core::memory_map::kThreadDataPointer,
                               ov_test::kFixtureThreadData + 4 * static_cast<u32>(k % 3))
                         .has_value());
       }},
  };
}

TEST(IncrementalUpdate, GivesTheSameGameStateAsAFullInspectionAndAsModeZero) {
  for (const Write& wr : writes()) {
    // Both worlds are kept for all three steps, so an error in one incremental update carries into
    // the next comparison instead of being reset.
    World in_place = world_in_mode(1);
    World projected = world_in_mode(0);
    for (int k = 1; k <= 3; ++k) {
      const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
        wr.apply(m, k);
        return passed(in);
      });
      ASSERT_TRUE(in_place.frame_step(3, FrameInput{}, phase).has_value()) << wr.name;
      ASSERT_TRUE(projected.frame_step(3, FrameInput{}, phase).has_value()) << wr.name;
      // Two separate references: inspection shows that the state fits this world's own image, and
      // mode 0 shows that the step led to the same result as running on a projection.
      EXPECT_TRUE(in_place.state() == inspected(in_place)) << wr.name << ", step " << k;
      EXPECT_TRUE(in_place.state() == projected.state()) << wr.name << ", step " << k;
      EXPECT_EQ(ov_test::image_difference(in_place.memory(), projected.memory()), "") << wr.name;
      EXPECT_EQ(in_place.shape(), projected.shape()) << wr.name;
      EXPECT_EQ(in_place.execution_mode(), 1u);
      EXPECT_TRUE(in_place.project().has_value()) << wr.name;  // the state still describes the image
    }
  }
}

TEST(IncrementalUpdate, AStepThatLeavesNoFrameStateReturnsToModeZero) {
  for (const u32 mode : {1u, 2u}) {
    World w = world_in_mode(mode);
    const FnPhase phase([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
      EXPECT_TRUE(m.remove(0x2000000).has_value());  // the unit table's host block freed
      return passed(in);
    });
    ASSERT_TRUE(w.frame_step(3, FrameInput{}, phase).has_value());
    EXPECT_FALSE(w.state().frame.has_value());
    // An in-place mode needs a frame state, so the world falls back by itself and the step still
    // counts as a success. Recording everything and having no baseline are the settings of mode 0.
    EXPECT_EQ(w.execution_mode(), 0u);
    EXPECT_TRUE(w.memory().record_all());
    EXPECT_FALSE(w.baseline().has_value());
  }
}

TEST(IncrementalUpdate, AnInspectionErrorAfterThePhaseRollsTheStepBack) {
  World w = world_in_mode(1);
  const auto before = ov_test::snapshot(w);
  const FnPhase phase([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
    // The executable stretch freed and two bytes of the unit table pointer
    // declared again: the pointer is only partly there.
    EXPECT_TRUE(m.remove(ov_test::kStateSpanBegin).has_value());
    // The pointer occupies 0x4E19A0 to 0x4E19A3 and this region begins at 0x4E19A2, so its upper
    // half is declared and its lower half is not. The error names the start of the field.
    EXPECT_TRUE(m.declare(0x4E19A2, ov_test::filled(8)).has_value());
    return passed(in);
  });
  // The phase itself succeeded, so the error comes from the update after it; the rollback has to
  // bring back the removed region and drop the one declared here.
  EXPECT_EQ(w.frame_step(3, FrameInput{}, phase).error(), EngineError::incomplete_field(0x4E19A0));
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
}

// --- Replace and routine steps keep the mode ---------------------------------------

TEST(InPlaceModes, ReplaceKeepsTheModeOnlyWhileTheGameHasAFrameState) {
  World w = world_in_mode(1);
  // Replacing the image with another mission keeps mode 1 but requires a baseline that belongs to
  // the new image.
  ASSERT_TRUE(w.replace_memory(ov_test::state_image()).has_value());
  EXPECT_EQ(w.execution_mode(), 1u);
  EXPECT_TRUE(w.baseline().has_value());
  EXPECT_FALSE(w.memory().record_all());
  ov_test::StateImageSpec menu;
  menu.unit_pointer = false;  // the game left the mission
  ASSERT_TRUE(w.replace_memory(ov_test::state_image(menu)).has_value());
  EXPECT_EQ(w.execution_mode(), 0u);
  EXPECT_FALSE(w.baseline().has_value());
}

TEST(InPlaceModes, ARoutineStepReturnsToTheModeWithANewBaseline) {
  World w = world_in_mode(1);
  // Set beforehand so that the check for an empty stage start below shows the routine step
  // clearing it.
  w.set_stage_start(w.ticks());
  const u64 revision = w.revision();
  auto r = w.step(0, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(w.execution_mode(), 1u);
  EXPECT_TRUE(w.baseline().has_value());
  EXPECT_EQ(w.revision(), revision + 1);
  EXPECT_FALSE(w.stage_start().has_value());
  EXPECT_EQ(w.last_phase(), 0u);
  // The value the routine returned in eax is also the new random seed, which shows that its write
  // reached the world's image and not just a temporary copy.
  EXPECT_EQ(*w.memory().u32(ov_core::memory_map::kRandomSeed), r->eax());
  EXPECT_TRUE(w.project().has_value());
}

}  // namespace

}  // namespace world_modes_test
