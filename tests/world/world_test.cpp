/*
 * Exercises the world as a transaction around one phase: memory image and typed state are
 * projected into a working image, the phase runs on that copy, and a success is committed back
 * while a failure is discarded. Test phases are lambdas wrapped in FnPhase, so a test can write
 * memory, queue orders, log events or fail on purpose from inside the step. The rollback tests
 * take a snapshot before the call and expect an empty difference after it. Commits are checked
 * through ticks, revision, logs, order queue and stage marker. Later tests cover the player's
 * input step, memory replacement, and the execution modes that use the image in place.
 */
#include "world/world.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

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
#include "world/tick_routines.hpp"

namespace world_test {

namespace {

using ov_core::EngineError;
using ov_core::Fatal;
using ov_core::Result;
using ov_core::u32;
using ov_core::u64;
using ov_core::u8;
using ov_core::frame::FrameEvent;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::memory::MemoriaJogo;
using ov_core::player::DeclaredInput;
using ov_core::world::Clock;
using ov_core::world::World;
using ov_test::FnPhase;
using ov_test::passed;

// Tests write here when they need a change in the image that leaves the typed state alone. The
// word at kScratch + 8 is used the same way.
constexpr u32 kScratch = 0x496100;  // a byte of the fixture's executable stretch no view reads

// Starts at tick 0 with base 0 and 20 ticks a second, so one tick is 50 ms. A failed load is
// reported by the expectation first, and only then is the result unwrapped.
World mission_world(u32 rules = 0) {
  auto w = World::load_with_rules(ov_test::state_image(), Clock{0, 0, 20}, rules);
  EXPECT_TRUE(w.has_value());
  return std::move(w).value();
}

// The site is the same for every event made here, so two boundaries compare equal exactly when
// their ids do.
FrameEvent boundary(u32 id) {
  FrameEvent e;
  e.kind = ov_core::frame::event_kind::kBoundary;
  e.id = id;
  e.site = 0x460225;
  return e;
}

// A world that has been stepped once: logs, mouse, order queue, stage marker.
World stepped_world() {
  // Rollback tests need something to lose. After this helper the world holds one player event, one
  // frame event, two queued cells under key 12, the cursor (100, 200), last phase 3 and tick 1, so
  // a step that wrongly clears or overwrites any of these shows up in the snapshot.
  World w = mission_world();
  const FnPhase phase([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
    ov_core::player::event(m, ov_core::player::event_kind::kOrder, 0x45EDC0, {1, 2});
    m.order_queue().put(12, {{0x0203, 0x0405}, 1});
    PhaseResult r = passed(in);
    r.events.push_back(boundary('h'));
    return r;
  });
  DeclaredInput d;
  d.mouse_valid = true;
  d.x = 100;
  d.y = 200;
  EXPECT_TRUE(w.input_step(3, FrameInput{}, d, phase).has_value());
  // Set after the step, because a committed step clears the marker; set earlier, it would be gone
  // on return.
  w.set_stage_start(w.ticks());
  return w;
}

// --- Clock -----------------------------------------------------------------------

TEST(WorldClock, TickRateZeroIsRefusedWhereverAClockEntersTheWorld) {
  // create takes the rate first and the base second, while Clock holds ticks, base, rate. The
  // third call passes rules word 1, which is in range, so the zero rate is the only thing left to
  // refuse.
  EXPECT_EQ(World::create(0, 0).error(), EngineError::invalid_tick_rate());
  EXPECT_EQ(World::load(MemoriaJogo{}, Clock{5, 0, 0}).error(), EngineError::invalid_tick_rate());
  EXPECT_EQ(World::load_with_rules(MemoriaJogo{}, Clock{5, 0, 0}, 1).error(), EngineError::invalid_tick_rate());
}

// The product is divided first and the base added afterwards, in 32 bits. With 2 ticks at rate 3
// and base 10: 2000 / 3 rounds down to 666, plus 10 gives 676. The large cases fail if the product
// is taken in 64 bits or if the result saturates instead of wrapping.
TEST(WorldClock, TimeIsBasePlusTicksTimesAThousandOverTheRate) {
  struct Case {
    u64 ticks;
    u32 base;
    u32 rate;
    u32 ms;
  };
  constexpr u64 kMax = std::numeric_limits<u64>::max();
  const Case cases[] = {
      {0, 0, 20, 0},
      {30, 0, 20, 1500},
      {1, 0, 3, 333},  // rounded down
      {2, 10, 3, 676},
      {kMax, 0, 1, 4294966296u},  // (2^64 - 1) × 1000 taken exactly, low 32 bits
      {kMax, 5, 1000, 4},         // quotient 2^64 - 1 cut to 0xFFFFFFFF, + 5 wraps
      {1, 0xFFFFFFFFu, 1, 999},   // the addition wraps
  };
  for (const Case& c : cases) {
    EXPECT_EQ((Clock{c.ticks, c.base, c.rate}.milliseconds()), c.ms) << c.ticks << " ticks at " << c.rate;
  }
  auto w = World::create(20, 0);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->milliseconds(), 0u);
  // Adding 30 ticks at 20 a second gives 30 × 1000 / 20 = 1500 ms, the same figure as in the table
  // but reached through the world's own clock.
  ASSERT_TRUE(w->add_ticks(30));
  EXPECT_EQ(w->milliseconds(), 1500u);
}

// --- Creation --------------------------------------------------------------------

TEST(World, NewWorldIsEmptyWithTheStageMarkerAtZero) {
  // The base of 7 differs from zero so that the clock comparison below can tell base and ticks
  // apart.
  auto w = World::create(20, 7);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->memory().region_count(), 0u);
  EXPECT_TRUE(w->memory().record_all());
  EXPECT_FALSE(w->state().frame.has_value());
  EXPECT_FALSE(w->state().park_miller_seed.has_value());
  EXPECT_EQ(w->clock(), (Clock{0, 7, 20}));
  EXPECT_EQ(w->revision(), 0u);
  EXPECT_EQ(w->execution_mode(), 0u);
  EXPECT_EQ(w->last_phase(), 0u);
  // A new world has a marker with the value 0, which is not the same as having none; a loaded
  // world has none.
  EXPECT_EQ(w->stage_start(), std::optional<u64>(0));
  EXPECT_EQ(w->mouse(), (std::pair<u32, u32>(0, 0)));
}

TEST(World, RulesWordAboveThreeIsRefusedAndThreeReachesEveryProjection) {
  // The rules word has the range 0 to 3, so 4 is the first value refused, and the error carries
  // the refused value.
  EXPECT_EQ(World::load_with_rules(ov_test::state_image(), Clock{0, 0, 20}, 4).error(), EngineError::invalid_rules(4));
  World w = mission_world(3);
  EXPECT_FALSE(w.stage_start().has_value());  // a loaded world has no stage marker
  auto p = w.project();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->rules(), 3u);
  // 99 is outside the valid range, so a phase that never ran cannot pass for one that saw the
  // right rules.
  u32 seen = 99;
  const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
    seen = m.rules();
    return passed(in);
  });
  ASSERT_TRUE(w.frame_step(2, FrameInput{}, phase).has_value());
  EXPECT_EQ(seen, 3u);
  EXPECT_EQ(w.rules(), 3u);
}

TEST(World, AnImageWhoseInspectionFailsIsRefused) {
  // The unit table pointer only half declared.
  MemoriaJogo image = ov_test::image_with({{0x4E19A2, 16}});
  // Declaring from 0x4E19A2 leaves out the first two bytes of the four-byte pointer at 0x4E19A0,
  // and the error names the start of the field, not the first missing byte. The image is cloned
  // because the same one is handed to replace_memory below.
  EXPECT_EQ(World::load(image.clone(), Clock{0, 0, 20}).error(), EngineError::incomplete_field(0x4E19A0));
  World w = stepped_world();
  const auto before = ov_test::snapshot(w);
  // Replacing has to inspect the new image before giving up the old one: a refusal must leave
  // memory, logs and counters as they were.
  EXPECT_EQ(w.replace_memory(std::move(image)).error(), EngineError::incomplete_field(0x4E19A0));
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
}

// --- Frame steps in mode 0 -------------------------------------------------------

TEST(WorldFrameStep, CommitsTheProjectionWithTicksByPhase) {
  struct Case {
    u32 phase;
    u64 ticks;
  };
  // Phases 1 and 3 each add one tick and phase 2 adds none, yet all three raise the revision by
  // one.
  for (const Case c : {Case{1, 1}, Case{2, 0}, Case{3, 1}}) {
    World w = stepped_world();
    const u64 ticks = w.ticks();
    const u64 revision = w.revision();
    // Both start at the opposite of what is expected, so the checks after the step also prove that
    // the phase ran and read them.
    bool record_all = false;
    u32 path_work = 1;
    const FnPhase phase([&](MemoriaJogo& m, u32 p, FrameInput in) -> Result<PhaseResult> {
      record_all = m.record_all();
      path_work = m.path_work();
      EXPECT_TRUE(m.set_u8(kScratch, static_cast<u8>(0x40 + p)).has_value());
      PhaseResult r = passed(in);
      // A value that depends on the phase shows that the returned input is the one the phase
      // produced, not the one passed in.
      r.input.words[10] = 4 * p;
      r.events.push_back(boundary('g'));
      EXPECT_TRUE(r.freed.declare(0x7700000, ov_test::filled(8, 1)).has_value());
      return r;
    });
    auto out = w.frame_step(c.phase, FrameInput{}, phase);
    ASSERT_TRUE(out.has_value()) << c.phase;
    EXPECT_EQ(out->words[10], 4 * c.phase);
    EXPECT_TRUE(record_all);
    EXPECT_EQ(path_work, 0u);
    EXPECT_EQ(w.ticks(), ticks + c.ticks) << c.phase;
    EXPECT_EQ(w.revision(), revision + 1);
    EXPECT_EQ(w.last_phase(), c.phase);
    EXPECT_EQ(*w.memory().u8(kScratch), 0x40 + c.phase);
    // The whole log is compared: the 'h' event of the earlier step must be replaced by 'g', not
    // joined by it.
    EXPECT_EQ(w.frame_events(), std::vector<FrameEvent>{boundary('g')});
    EXPECT_EQ(w.freed().region_count(), 1u);
    EXPECT_TRUE(w.player_events().empty());  // emptied by the commit
    EXPECT_FALSE(w.stage_start().has_value());
    // This phase leaves the queue alone, so the cells queued by the previous step must travel
    // through the projection and come back intact.
    EXPECT_EQ(w.queued_cells(12), (std::vector<ov_core::u16>{0x0203, 0x0405}));
    EXPECT_FALSE(w.memory().in_transaction());
  }
}

TEST(WorldFrameStep, TheOrderQueueOfTheProjectionBecomesTheWorlds) {
  World w = stepped_world();
  const FnPhase phase([](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
    // One entry is removed and another added, which tells a queue that is taken over whole from
    // one that is merged: a merge would bring key 12 back.
    m.order_queue().drop(12);
    m.order_queue().put(30, {{0x0A0B}, 2});
    return passed(in);
  });
  ASSERT_TRUE(w.frame_step(3, FrameInput{}, phase).has_value());
  EXPECT_TRUE(w.queued_cells(12).empty());
  EXPECT_EQ(w.queued_cells(30), (std::vector<ov_core::u16>{0x0A0B}));
  EXPECT_TRUE(w.memory().order_queue().empty());  // the image carries no stale copy
}

// Failures of every shape, in mode 0: the world is exactly as before.
TEST(WorldFrameStep, AFailedStepLeavesTheWorldExactlyAsItWas) {
  const EngineError failure = EngineError::unported_callee("test phase", 0x42C868);
  struct Case {
    // Each case does its damage just before the phase returns an error, covering plain bytes,
    // typed fields, the set of regions, the order queue and the seeds, which may not all be undone
    // by the same means.
    const char* name;
    std::function<void(MemoriaJogo&)> before_failing;
  };
  const Case cases[] = {
      {"writes", [](MemoriaJogo& m) { EXPECT_TRUE(m.set_u32(kScratch, 0xDEADBEEF).has_value()); }},
      {"writes a unit field",
       [](MemoriaJogo& m) {
         // This byte belongs to a unit's typed record, so a leak could surface in the typed state
         // as well as in the image.
         EXPECT_TRUE(m.set_u8(ov_test::unit_record(m, 5) + ov_core::unit::kState.offset, 0).has_value());
       }},
      {"declares", [](MemoriaJogo& m) { EXPECT_TRUE(m.declare(0x7800000, ov_test::filled(64)).has_value()); }},
      {"removes", [](MemoriaJogo& m) { EXPECT_TRUE(m.remove(ov_test::kFixtureThreadData).has_value()); }},
      {"queues",
       [](MemoriaJogo& m) {
         m.order_queue().put(40, {{1}, 0});
       }},
      {"changes the seeds",
       [](MemoriaJogo& m) {
         EXPECT_TRUE(m.set_u32(ov_core::memory_map::kRandomSeed, 1).has_value());
         EXPECT_TRUE(m.set_u32(ov_test::kFixtureThreadData + 12, 2).has_value());
       }},
  };
  for (const Case& c : cases) {
    for (const u32 p : {1u, 2u, 3u}) {
      // Built anew for every case and phase, so one failed rollback cannot disturb the cases after
      // it.
      World w = stepped_world();
      const auto before = ov_test::snapshot(w);
      const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput) -> Result<PhaseResult> {
        c.before_failing(m);
        return ov_core::fail(failure);
      });
      EXPECT_EQ(w.frame_step(p, FrameInput{}, phase).error(), failure) << c.name;
      EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << c.name << ", phase " << p;
    }
  }
}

TEST(WorldFrameStep, AFatalErrorInsideTheStepLeavesTheWorldAsItWas) {
  World w = stepped_world();
  const auto before = ov_test::snapshot(w);
  const FnPhase phase([](MemoriaJogo& m, u32, FrameInput) -> Result<PhaseResult> {
    EXPECT_TRUE(m.set_u32(kScratch, 1).has_value());
    // Ends the phase by throwing, so the lambda needs no return here. The step is left by
    // unwinding instead of through an error result, and the write above must be undone on that
    // path too.
    ov_core::fatal("test fatal");
  });
  EXPECT_THROW((void)w.frame_step(3, FrameInput{}, phase), Fatal);
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
  EXPECT_TRUE(w.usable());
}

TEST(WorldFrameStep, FailingLegacyPhasesChangeNothing) {
  MemoriaJogo image = ov_test::state_image();
  // Run directly on an image, the phase itself refuses 0 and 4, the values just outside the valid
  // range of 1 to 3.
  EXPECT_EQ(ov_core::tick_routines::legacy_phase().run(image, 0, FrameInput{}).error(),
            EngineError::invalid_frame_phase(0));
  EXPECT_EQ(ov_core::tick_routines::legacy_phase().run(image, 4, FrameInput{}).error(),
            EngineError::invalid_frame_phase(4));

  World w = stepped_world();
  auto before = ov_test::snapshot(w);
  // With no phase argument the world picks its own phase, and on this fixture image that ends in
  // an error. Only the failure is checked, not which error it is.
  EXPECT_FALSE(w.frame_step(3, FrameInput{}).has_value());
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
  EXPECT_FALSE(w.input_step(2, FrameInput{}, DeclaredInput{}).has_value());
  before.player_events.clear();  // a failed input step keeps the (no) events it logged
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
}

// A mode-0 step whose typed state was edited since the last commit: the world
// ends exactly as running the phase on the projection and inspecting the
// result would leave it, whether the phase writes the edited records or not,
// and a failed step keeps the edit unprojected.
TEST(WorldFrameStep, AnEditedStateIsProjectedAndTheStepEqualsThePhaseOnTheProjection) {
  constexpr u32 kTaskTable = ov_core::memory_map::kTasks;
  using Edit = std::function<void(ov_core::state::GameState&)>;
  using Writes = std::function<void(MemoriaJogo&)>;
  struct Case {
    const char* name;
    Edit edit;
    Writes writes;
  };
  // Shared by three cases. It changes only the typed state, so the image still holds the old cell
  // until a projection writes 0x1234 into it.
  const Edit unit_cell = [](ov_core::state::GameState& s) { s.frame->units[7].cell = 0x1234; };
  const Case cases[] = {
      {"a unit the phase does not write", unit_cell,
       [](MemoriaJogo& m) {
         EXPECT_TRUE(m.set_u8(ov_test::unit_record(m, 9) + ov_core::unit::kState.offset, 4).has_value());
       }},
      {"a unit the phase writes back", unit_cell,
       [](MemoriaJogo& m) {
         // Hits the same cell as the edit. The edit is projected before the phase runs, so the
         // phase has the last word: 0x1234 goes in and 0x0101 comes out.
         EXPECT_TRUE(m.set_u16(ov_test::unit_record(m, 7) + ov_core::unit::kCell.offset, 0x0101).has_value());
         EXPECT_TRUE(m.set_u8(ov_test::unit_record(m, 7) + ov_core::unit::kState.offset, 5).has_value());
       }},
      {"a structure and a global",
       [](ov_core::state::GameState& s) {
         s.frame->structures[3].lit[2] = 1;
         s.frame->globals.view_x = 77;
       },
       [](MemoriaJogo& m) {
         EXPECT_TRUE(m.set_u8(ov_test::structure_record(4) + ov_core::structure::kStatus.offset, 2).has_value());
       }},
      {"the AI runtime the phase does not write",
       [](ov_core::state::GameState& s) { s.frame->runtime->tasks[4].result = 99; },
       [](MemoriaJogo& m) { EXPECT_TRUE(m.set_u32(kScratch, 3).has_value()); }},
      {"the AI runtime the phase writes too",
       [](ov_core::state::GameState& s) { s.frame->runtime->tasks[4].result = 99; },
       [](MemoriaJogo& m) { EXPECT_TRUE(m.set_u32(kTaskTable + 96 * 5 + 84, 8).has_value()); }},
      {"the seeds",
       [](ov_core::state::GameState& s) {
         s.park_miller_seed = 4242;
         s.rand_seed = 31;
       },
       [](MemoriaJogo& m) { EXPECT_TRUE(m.set_u32(ov_core::memory_map::kRandomSeed, 5).has_value()); }},
      {"a unit, and a moved unit table", unit_cell,
       [](MemoriaJogo& m) {
         EXPECT_TRUE(m.declare(0x2800000, ov_test::filled(800 * 276, 3)).has_value());
         // Once the pointer moves, units are read from the new region of 220,800 bytes. The edited
         // cell stays behind in the old table's bytes, so the typed state must be read again
         // through the new pointer rather than kept from before.
         EXPECT_TRUE(m.set_u32(ov_core::memory_map::kUnitTablePtr, 0x2800000).has_value());
       }},
  };
  for (const Case& c : cases) {
    World w = stepped_world();
    c.edit(w.state_mut());
    // What the step must give: the phase run on a projection, then inspected.
    auto expected_image = w.project();
    ASSERT_TRUE(expected_image.has_value()) << c.name;
    c.writes(*expected_image);
    auto expected = ov_core::state::GameState::inspect(*expected_image);
    ASSERT_TRUE(expected.has_value()) << c.name;

    // A failed step first: nothing changes, the edit included.
    const auto before = ov_test::snapshot(w);
    const u32 path_work = w.memory().path_work();
    const EngineError failure = EngineError::unported_callee("test phase", 0x42C868);
    const FnPhase failing([&](MemoriaJogo& m, u32, FrameInput) -> Result<PhaseResult> {
      c.writes(m);
      // Path work is carried beside the memory and checked separately from the snapshot. Adding 50
      // ensures that a value leaking from the failed step differs from the one saved above.
      m.set_path_work(path_work + 50);
      return ov_core::fail(failure);
    });
    EXPECT_EQ(w.frame_step(3, FrameInput{}, failing).error(), failure) << c.name;
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << c.name;
    // The values the image carries beside its memory are as they were too.
    EXPECT_EQ(w.memory().path_work(), path_work) << c.name;
    EXPECT_TRUE(w.memory().order_queue().empty()) << c.name;

    const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
      c.writes(m);
      return passed(in);
    });
    ASSERT_TRUE(w.frame_step(3, FrameInput{}, phase).has_value()) << c.name;
    // Image, typed state and shape are compared one by one, since a commit could store the right
    // bytes and still keep stale typed records or a stale shape.
    EXPECT_EQ(ov_test::image_difference(w.memory(), *expected_image), "") << c.name;
    EXPECT_TRUE(w.state() == expected->state) << c.name;
    EXPECT_EQ(w.shape(), expected->shape) << c.name;
  }
}

// Step after step, failed steps between them, while the phases declare and
// remove regions: every projection is an exact copy of the world's image with
// the state written in, whatever image an earlier step left behind.
TEST(WorldFrameStep, EveryStepRunsOnAnExactProjectionWhateverTheStepsBeforeIt) {
  World w = stepped_world();
  const EngineError failure = EngineError::unported_callee("test phase", 0x42C868);
  for (u32 k = 0; k < 8; ++k) {
    // Applied once to the expected image and once inside the phase, so both get the same changes.
    // Step 0 declares a region and step 1 removes it, step 2 does neither, step 3 declares 450
    // bytes at 0x7A30000 and step 4 removes them, and so on. The region count therefore changes
    // between steps, and an image left over from an earlier step may have the wrong regions.
    const auto writes = [k](MemoriaJogo& m) {
      if (k % 3 == 0) {
        EXPECT_TRUE(m.declare(0x7A00000 + 0x10000 * k, ov_test::filled(300 + 50 * k, 7)).has_value());
      }
      if (k % 3 == 1) {
        EXPECT_TRUE(m.remove(0x7A00000 + 0x10000 * (k - 1)).has_value());
      }
      EXPECT_TRUE(
          m.set_u16(ov_test::unit_record(m, k) + ov_core::unit::kCell.offset, static_cast<ov_core::u16>(0x100 + k))
              .has_value());
      EXPECT_TRUE(m.set_u32(kScratch, k).has_value());
    };
    auto expected = w.project();
    ASSERT_TRUE(expected.has_value());
    writes(*expected);
    std::optional<MemoriaJogo> seen;
    // Odd steps are preceded by a failing one. It writes at kScratch + 8, which the good steps
    // never touch, so a leftover from the discarded image cannot be masked by a later write and
    // shows up in the comparisons.
    if (k % 2 == 1) {
      const FnPhase failing([&](MemoriaJogo& m, u32, FrameInput) -> Result<PhaseResult> {
        EXPECT_TRUE(m.set_u32(kScratch + 8, 0xFFFFFFFF).has_value());
        return ov_core::fail(failure);
      });
      EXPECT_EQ(w.frame_step(2, FrameInput{}, failing).error(), failure);
    }
    const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
      // While the phase runs, the world is still uncommitted, so projecting it again gives an
      // independent copy to hold against the image the phase received. The comparison has to come
      // before writes(m), which makes the two differ.
      auto projection = w.project();
      EXPECT_TRUE(projection.has_value());
      EXPECT_EQ(ov_test::image_difference(m, *projection), "") << "step " << k;
      writes(m);
      return passed(in);
    });
    ASSERT_TRUE(w.frame_step(3, FrameInput{}, phase).has_value()) << k;
    EXPECT_EQ(ov_test::image_difference(w.memory(), *expected), "") << "step " << k;
    EXPECT_EQ(w.memory().region_count(), expected->region_count());
    // Inspecting the committed image from scratch must give the same typed state the world holds,
    // so nothing may be missed when the state is brought up to date.
    EXPECT_TRUE(w.state() == ov_core::state::GameState::inspect(w.memory())->state) << k;
  }
}

// A typed state that no longer has the image's shape cannot be projected: the
// step fails before the phase runs and the world stays as it was.
TEST(WorldFrameStep, AStateThatCannotBeProjectedFailsTheStepBeforeThePhase) {
  World w = stepped_world();
  // Cuts the unit list to five records, which no longer fits the unit table in the image. The
  // error names 0x4E19A0, the address of the table pointer.
  w.state_mut().frame->units.resize(5);
  const auto before = ov_test::snapshot(w);
  bool ran = false;
  const FnPhase phase([&](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> {
    ran = true;
    return passed(in);
  });
  EXPECT_EQ(w.frame_step(3, FrameInput{}, phase).error(), EngineError::projection_field_mismatch(0x4E19A0));
  EXPECT_FALSE(ran);
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
}

// --- Input steps in mode 0 -------------------------------------------------------

TEST(WorldInputStep, AFailedStepKeepsOnlyThePlayerEventsUpToTheFailure) {
  World w = stepped_world();
  auto before = ov_test::snapshot(w);
  const EngineError failure = EngineError::undeclared_access(0x10, 4);
  const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput) -> Result<PhaseResult> {
    // Logged before the failure, so it must be kept, while the memory write that follows must not.
    ov_core::player::event(m, ov_core::player::event_kind::kOrder, 0x401000, {7});
    EXPECT_TRUE(m.set_u32(kScratch, 5).has_value());
    return ov_core::fail(failure);
  });
  EXPECT_EQ(w.input_step(3, FrameInput{}, DeclaredInput{}, phase).error(), failure);
  // The count is one, not two: the event left by stepped_world is dropped when the new step starts
  // its own log.
  ASSERT_EQ(w.player_events().size(), 1u);
  EXPECT_EQ(w.player_events()[0].site(), 0x401000u);
  EXPECT_EQ(w.player_events()[0].data(0), 7u);
  // The log is the one permitted change, so it is copied into the old snapshot and everything else
  // must still match.
  before.player_events = w.player_events();
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
}

TEST(WorldInputStep, TheCursorIsCompletedFromTheLastInputStep) {
  struct Case {
    bool valid;
    u32 x;
    u32 y;
    std::pair<u32, u32> seen;
  };
  // Without a valid cursor the declared (0, 0) is ignored and the last one, (100, 200), is used;
  // with a valid one, (5, 6) replaces it.
  const Case cases[] = {{false, 0, 0, {100, 200}}, {true, 5, 6, {5, 6}}};
  for (const Case& c : cases) {
    World w = stepped_world();  // last mouse (100, 200)
    std::pair<u32, u32> seen;
    std::pair<u32, u32> declared;
    const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
      // The cursor reaches the phase by two routes, the first two input words and the attached
      // runtime, and they must agree.
      seen = {in.words[0], in.words[1]};
      declared = {m.runtime()->input.x, m.runtime()->input.y};
      return passed(in);
    });
    DeclaredInput d;
    d.mouse_valid = c.valid;
    d.x = c.x;
    d.y = c.y;
    ASSERT_TRUE(w.input_step(2, FrameInput{}, d, phase).has_value());
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(declared, c.seen);
    EXPECT_EQ(w.mouse(), c.seen);
  }
}

TEST(WorldInputStep, OnlyPhasesTwoAndThreeRunAndOnlyThreeAdvancesTheClock) {
  // Phase 1 is valid for a frame step but not for an input step. The refusal comes before the
  // phase is called, as the call count of zero shows.
  for (const u32 p : {0u, 1u, 4u}) {
    World w = stepped_world();
    const auto before = ov_test::snapshot(w);
    const FnPhase phase([](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> { return passed(in); });
    EXPECT_EQ(w.input_step(p, FrameInput{}, DeclaredInput{}, phase).error(), EngineError::invalid_frame_phase(p));
    EXPECT_EQ(phase.calls(), 0);
    auto expected = before;
    expected.player_events.clear();  // a failed input step keeps the events it logged: none
    EXPECT_EQ(ov_test::difference(expected, ov_test::snapshot(w)), "");
  }
  for (const u32 p : {2u, 3u}) {
    World w = stepped_world();
    const u64 ticks = w.ticks();
    const FnPhase phase([](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> { return passed(in); });
    ASSERT_TRUE(w.input_step(p, FrameInput{}, DeclaredInput{}, phase).has_value());
    EXPECT_EQ(w.ticks(), ticks + (p == 3 ? 1 : 0));
    EXPECT_EQ(w.last_phase(), p);
    // The runtime is attached only for the length of the step; the committed image must not carry
    // it on.
    EXPECT_FALSE(w.memory().runtime().has_value());
  }
}

// --- The player's input step -----------------------------------------------------

TEST(PlayerPhase, AttachesTheRuntimeStampedWithTheFrameAndTakesItBack) {
  for (const u32 p : {2u, 3u}) {
    MemoriaJogo image = ov_test::state_image();
    ASSERT_TRUE(image.set_u32(ov_common::session_addresses::kFrameCounter, 41).has_value());
    ASSERT_TRUE(image.set_u16(ov_common::session_addresses::kCursorX, 300).has_value());
    ASSERT_TRUE(image.set_u16(ov_common::session_addresses::kCursorY, 400).has_value());
    ov_core::player::Runtime seen;
    const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
      // Copied while the phase runs, because a successful phase detaches the runtime from the
      // image before returning.
      seen = *m.runtime();
      ov_core::player::event(m, ov_core::player::event_kind::kSound, 0x4490F8, {1});
      return passed(in);
    });
    DeclaredInput d;  // no cursor: the game's own mouse words are used
    // A single nonzero key makes the comparison of the key arrays meaningful; with all keys at
    // zero, a runtime that never received them would pass.
    d.keys[0x10] = 0x8000;
    auto r = ov_core::player::phase(image, p, FrameInput{}, d, phase);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(seen.frame, p == 2 ? 42u : 41u);  // phase 2 counts the frame it ends
    EXPECT_EQ(seen.phase, p);
    EXPECT_EQ(seen.input.keys, d.keys);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(r->input.words[0], 300u);
    EXPECT_EQ(r->input.words[1], 400u);
    // The event logged during the phase comes back in the result, since the runtime that collected
    // it is gone from the image.
    ASSERT_EQ(r->player_events.size(), 1u);
    EXPECT_EQ(r->player_events[0].kind(), ov_core::player::event_kind::kSound);
    EXPECT_FALSE(image.runtime().has_value());
  }
}

TEST(PlayerPhase, AFailedPhaseLeavesTheRuntimeAttachedWithItsEvents) {
  MemoriaJogo image = ov_test::state_image();
  const FnPhase phase([](MemoriaJogo& m, u32, FrameInput) -> Result<PhaseResult> {
    ov_core::player::event(m, ov_core::player::event_kind::kOrder, 0x45EDC0, {3});
    return ov_core::fail(EngineError::invalid_frame_phase(9));
  });
  EXPECT_EQ(ov_core::player::phase(image, 3, FrameInput{}, DeclaredInput{}, phase).error(),
            EngineError::invalid_frame_phase(9));
  // On failure there is no result to carry the events, so they stay readable in the runtime that
  // is still attached to the image.
  ASSERT_TRUE(image.runtime().has_value());
  EXPECT_EQ(image.runtime()->events.size(), 1u);
}

// --- Replace, render memory, direct state access ---------------------------------

TEST(World, ReplaceRaisesTheRevisionEmptiesTheLogsAndKeepsTheQueue) {
  World w = stepped_world();
  const u64 revision = w.revision();
  const u64 ticks = w.ticks();
  ov_test::StateImageSpec spec;
  // A different seed asks for an image other than the one the world was loaded with.
  spec.pattern_seed = 9;
  ASSERT_TRUE(w.replace_memory(ov_test::state_image(spec)).has_value());
  EXPECT_EQ(w.revision(), revision + 1);
  EXPECT_EQ(w.ticks(), ticks);
  // Goes back to 0 from the 3 left by the earlier input step, although the tick count stays where
  // it was.
  EXPECT_EQ(w.last_phase(), 0u);
  EXPECT_TRUE(w.frame_events().empty());
  EXPECT_TRUE(w.player_events().empty());
  EXPECT_EQ(w.mouse(), (std::pair<u32, u32>(100, 200)));
  EXPECT_EQ(w.queued_cells(12).size(), 2u);
  EXPECT_EQ(w.stage_start(), std::optional<u64>(ticks));  // the replace keeps the marker
}

TEST(World, RenderMemoryIsAProjectionInModeZeroAndTheImageInPlace) {
  World w = mission_world();
  auto r0 = w.render_memory();
  ASSERT_TRUE(r0.has_value());
  EXPECT_TRUE(r0->is_owned());
  // The state has not been edited since loading, so projecting it must reproduce the image
  // exactly.
  EXPECT_TRUE(r0->get() == w.memory());
  ASSERT_TRUE(w.set_execution_mode(2).has_value());
  auto r2 = w.render_memory();
  ASSERT_TRUE(r2.has_value());
  EXPECT_FALSE(r2->is_owned());
  // Compares addresses, not contents: in mode 2 the result refers to the world's own memory, so it
  // must not be used as a private copy without make_owned.
  EXPECT_EQ(&r2->get(), &w.memory());
  ASSERT_TRUE(r2->make_owned().set_u8(kScratch, 0x77).has_value());  // copy on first write
  EXPECT_NE(*w.memory().u8(kScratch), 0x77);
}

TEST(World, DirectStateAccessLeavesTheInPlaceModes) {
  World w = mission_world();
  ASSERT_TRUE(w.set_execution_mode(1).has_value());
  // Marker and receipt are set after the switch to mode 1, so both are present when state_mut is
  // called and their absence afterwards is its doing.
  w.set_stage_start(0);
  w.render_receipt_mut() = ov_core::world::RenderReceipt{};
  (void)w.state_mut();
  EXPECT_EQ(w.execution_mode(), 0u);
  EXPECT_FALSE(w.baseline().has_value());
  EXPECT_FALSE(w.stage_start().has_value());
  EXPECT_FALSE(w.render_receipt().has_value());
  EXPECT_TRUE(w.memory().record_all());
}

TEST(FrameInput, SeventyTwoBytesLittleEndianRoundTrip) {
  FrameInput f;
  // Every word gets a different value, so swapped words would break the round trip. Word 0 is
  // 0x01020304, stored as 04 03 02 01, which is why byte 0 is 0x04 and byte 3 is 0x01.
  for (u32 i = 0; i < FrameInput::kWords; ++i) f.words[i] = 0x01020304u * (i + 1);
  const auto bytes = f.to_bytes();
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(FrameInput::from_bytes(bytes), f);
}

}  // namespace

}  // namespace world_test
