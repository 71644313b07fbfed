// The load-tail input (the start phase of a stage loaded for in-place play,
// run with the keys held at the start) and the menu flip-effect step.
#include <gtest/gtest.h>

#include <utility>

#include "frame/main_loop.hpp"
#include "input/load_tail_input.hpp"
#include "state/memory_map.hpp"
#include "support/fixture.hpp"
#include "support/state_fixture.hpp"
#include "support/world_fixture.hpp"
#include "world/world.hpp"

namespace load_tail_test {

namespace {

using ov_core::EngineError;
using ov_core::Result;
using ov_core::u32;
using ov_core::u8;
using ov_core::frame::FrameInput;
using ov_core::frame::PhaseResult;
using ov_core::memory::MemoriaJogo;
using ov_core::player::DeclaredInput;
using ov_core::player::PlayerEvent;
using ov_core::world::Clock;
using ov_core::world::World;
using ov_test::FnPhase;
namespace ltl = ov_core::load_tail_input;

constexpr u32 kScratch = 0x496100;  // a byte of the fixture's executable stretch no view reads

// Mode 0 skips set_execution_mode, so the world keeps the mode the fixture image loads with. The
// checks are EXPECT rather than ASSERT because a fatal assertion can only return from a function
// that returns void.
World world_in_mode(u32 mode) {
  auto w = World::load(ov_test::state_image(), Clock{0, 0, 20});
  EXPECT_TRUE(w.has_value());
  if (mode != 0) {
    EXPECT_TRUE(w->set_execution_mode(mode).has_value());
  }
  return std::move(w).value();
}

// Two keys are declared, 16 with state 0x8000 and 17 with state 0. The phase below logs an event
// for each entry whatever its state, so a full run yields exactly two events, 16 then 17. Messages
// and the mouse are left at their defaults, which that phase checks.
DeclaredInput held_keys() {
  DeclaredInput d;
  d.keys = {{16, 0x8000}, {17, 0}};
  d.capture_sounds = true;
  return d;
}

PlayerEvent key_event(u32 key) {
  PlayerEvent e;
  e.words[0] = 6;
  e.words[4] = key;
  return e;
}

// A start phase that reads the held keys through the runtime, logs one player
// event per key and writes the scratch byte.
FnPhase key_reading_phase(const EngineError* failure = nullptr) {
  // The lambda keeps the pointer, not the error, so the EngineError handed in must outlive the
  // phase. Callers declare it as a local ahead of the phase for that reason.
  return FnPhase([failure](MemoriaJogo& m, u32 phase, FrameInput in) -> Result<PhaseResult> {
    EXPECT_EQ(phase, 1u);
    EXPECT_TRUE(m.runtime().has_value());
    // An EXPECT does not stop the run, and the next lines dereference the runtime, so a missing
    // one has to leave here. The number 99 keeps this error apart from the invalid_frame_phase(1)
    // that the tests expect of a refusal.
    if (!m.runtime()) return ov_core::fail(EngineError::invalid_frame_phase(99));
    EXPECT_EQ(m.runtime()->phase, 1u);
    EXPECT_TRUE(m.runtime()->input.messages.empty());
    EXPECT_FALSE(m.runtime()->input.mouse_valid);
    for (const auto& [key, state] : m.runtime()->input.keys) m.runtime()->events.push_back(key_event(key));
    // The write and the events come before the failure, so a failing run stops with memory already
    // changed and events already logged. The failure tests need that to show what is kept and what
    // is dropped.
    OV_TRY(m.set_u8(kScratch, 0x5A));
    if (failure) return ov_core::fail(*failure);
    return ov_test::passed(in);
  });
}

// --- Preconditions --------------------------------------------------------------------

TEST(LoadTailInput, OnlyTheFirstStepOfAnInPlaceMode1WorldWithOnlyKeys) {
  // Each case breaks one condition and keeps the others, so a refusal can be traced to that
  // condition alone. All five give the same invalid_frame_phase(1).
  struct Case {
    const char* name;
    u32 mode;
    bool stepped;
    DeclaredInput declared;
  };
  DeclaredInput with_message = held_keys();
  with_message.messages.push_back({0x100, 16, 0});
  DeclaredInput with_mouse = held_keys();
  with_mouse.mouse_valid = true;
  const Case cases[] = {{"mode 0", 0, false, held_keys()},
                        {"mode 2", 2, false, held_keys()},
                        {"after a step", 1, true, held_keys()},
                        {"a message", 1, false, with_message},
                        {"a mouse position", 1, false, with_mouse}};
  for (const Case& c : cases) {
    World w = world_in_mode(c.mode);
    // A plain frame step that succeeds puts one step behind a mode 1 world, which is enough for
    // the keys to come too late.
    if (c.stepped) {
      const FnPhase step([](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> { return ov_test::passed(in); });
      ASSERT_TRUE(w.frame_step(2, FrameInput{}, step).has_value()) << c.name;
    }
    // Taken after the optional step, so the comparison covers the refused call alone.
    const auto before = ov_test::snapshot(w);
    const FnPhase phase = key_reading_phase();
    EXPECT_EQ(w.start_phase_with_keys(FrameInput{}, c.declared, phase).error(), EngineError::invalid_frame_phase(1))
        << c.name;
    EXPECT_EQ(phase.calls(), 0) << c.name;
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "") << c.name;
  }
}

// --- Success --------------------------------------------------------------------------

TEST(LoadTailInput, CommitsTheStartPhaseWithTheKeyReadEvents) {
  World w = world_in_mode(1);
  // Sets a stage start so that its absence after the commit means something.
  w.set_stage_start(w.ticks());
  // Read after the stage start is set, so the later revision + 1 counts the start phase by itself.
  const auto revision = w.revision();
  FrameInput in;
  // A word other than zero lets the comparison of output and input tell a passed-through frame
  // from a default one.
  in.words[7] = 1234;
  const FnPhase phase = key_reading_phase();
  const auto out = w.start_phase_with_keys(in, held_keys(), phase);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, in);
  EXPECT_EQ(phase.calls(), 1);
  EXPECT_EQ(w.ticks(), 1u);
  EXPECT_EQ(w.revision(), revision + 1);
  EXPECT_EQ(w.last_phase(), 1u);
  EXPECT_EQ(w.execution_mode(), 1u);
  EXPECT_FALSE(w.stage_start().has_value());
  EXPECT_EQ(w.player_events(), (std::vector<PlayerEvent>{key_event(16), key_event(17)}));
  EXPECT_EQ(w.memory().u8(kScratch).value(), 0x5Au);
  EXPECT_FALSE(w.memory().runtime().has_value());
  // A second load-tail input is no longer the first step.
  EXPECT_EQ(w.start_phase_with_keys(in, held_keys(), phase).error(), EngineError::invalid_frame_phase(1));
}

TEST(LoadTailInput, TheFirstRunRecordsOnlyWhatIsPublished) {
  World w = world_in_mode(1);
  std::vector<bool> record_all;
  // Each run adds one element, so the expected {false} says two things at once: the phase ran a
  // single time, and record_all was off in that run.
  const FnPhase phase([&](MemoriaJogo& m, u32, FrameInput in) -> Result<PhaseResult> {
    record_all.push_back(m.record_all());
    return ov_test::passed(in);
  });
  ASSERT_TRUE(w.start_phase_with_keys(FrameInput{}, held_keys(), phase).has_value());
  EXPECT_EQ(record_all, std::vector<bool>{false});
}

// --- Failure and replay -------------------------------------------------------------------

TEST(LoadTailInput, AFailureThatRepeatsKeepsTheReplaysPlayerEvents) {
  // The same error twice is reported as it stands. The phase runs first with record_all off, then
  // again with it on. Each run logs events for keys 16 and 17, yet two events remain and not four,
  // so the runs do not add up.
  World w = world_in_mode(1);
  auto before = ov_test::snapshot(w);
  const EngineError failure = EngineError::unported_callee("test start phase", 0x42C868);
  std::vector<bool> record_all;
  const FnPhase inner = key_reading_phase(&failure);
  const FnPhase phase([&](MemoriaJogo& m, u32 p, FrameInput in) {
    record_all.push_back(m.record_all());
    return inner.run(m, p, in);
  });
  EXPECT_EQ(w.start_phase_with_keys(FrameInput{}, held_keys(), phase).error(), failure);
  EXPECT_EQ(record_all, (std::vector<bool>{false, true}));
  EXPECT_EQ(w.player_events(), (std::vector<PlayerEvent>{key_event(16), key_event(17)}));
  // Player events are the one permitted change. Copying them into the old snapshot lets the
  // comparison demand that the rest is as before.
  before.player_events = w.player_events();
  EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
}

TEST(LoadTailInput, AReplayThatDoesNotFailAlikeIsAMismatch) {
  const EngineError first = EngineError::unported_callee("test start phase", 0x42C868);
  const EngineError other = EngineError::undeclared_access(0x10, 4);
  // The null pointer stands for a second run that passes, &other for one that fails with a
  // different error. The cast is needed because a list of a bare nullptr and a pointer has no
  // single type to deduce.
  for (const EngineError* second : {static_cast<const EngineError*>(nullptr), &other}) {
    World w = world_in_mode(1);
    const auto before = ov_test::snapshot(w);
    int run = 0;
    // The counter is declared inside the loop, so each world gets one first run that fails with
    // `first` and a second run that differs.
    const FnPhase phase([&](MemoriaJogo&, u32, FrameInput in) -> Result<PhaseResult> {
      if (run++ == 0) return ov_core::fail(first);
      if (second) return ov_core::fail(*second);
      return ov_test::passed(in);
    });
    EXPECT_EQ(w.start_phase_with_keys(FrameInput{}, held_keys(), phase).error(),
              EngineError::execution_replay_mismatch());
    EXPECT_EQ(ov_test::difference(before, ov_test::snapshot(w)), "");
  }
}

// --- Attempt ------------------------------------------------------------------------------

TEST(LoadTailAttempt, RefusesAMousePositionMessagesOrARuntimeAlreadyAttached) {
  // Both blocks share this phase, so the count of 0 at the end covers both refusals.
  const FnPhase phase = key_reading_phase();
  {
    MemoriaJogo image = ov_test::state_image();
    ov_core::player::Runtime r;
    r.input.mouse_valid = true;
    const ltl::Attempt a = ltl::attempt(image, FrameInput{}, r, phase);
    EXPECT_EQ(a.phase.error(), EngineError::invalid_frame_phase(1));
    EXPECT_TRUE(a.player_events.empty());
  }
  {
    MemoriaJogo image = ov_test::state_image();
    image.attach_runtime(ov_core::player::Runtime{});
    ov_core::player::Runtime r;
    // This runtime holds keys only, which is acceptable input, so the refusal comes from the
    // runtime already on the image.
    r.input.keys = {{16, 0x8000}};
    EXPECT_EQ(ltl::attempt(image, FrameInput{}, r, phase).phase.error(), EngineError::invalid_frame_phase(1));
    EXPECT_TRUE(image.runtime().has_value());  // the one that was there stays
  }
  EXPECT_EQ(phase.calls(), 0);
}

TEST(LoadTailAttempt, DetachesTheRuntimeAlsoAfterAFailure) {
  MemoriaJogo image = ov_test::state_image();
  const EngineError failure = EngineError::unported_callee("test start phase", 0x42C868);
  const FnPhase phase = key_reading_phase(&failure);
  ov_core::player::Runtime r;
  r.input.keys = {{16, 0x8000}};
  r.events.push_back(key_event(99));  // stale events are not carried in
  const ltl::Attempt a = ltl::attempt(image, FrameInput{}, r, phase);
  EXPECT_EQ(a.phase.error(), failure);
  EXPECT_EQ(a.player_events, std::vector<PlayerEvent>{key_event(16)});
  EXPECT_FALSE(image.runtime().has_value());
}

// --- Menu flip effects ---------------------------------------------------------------------

TEST(MenuFlipEffects, RunsTheCounterDownOnEvenFramesAndConsumesOnePermutationEntry) {
  struct Case {
    u8 counter, index;
    u32 frame;
    u8 counter_after, index_after;
  };
  // An odd frame (7) leaves the counter at 3 but still moves the index from 10 to 11. An even one
  // (8) also takes the counter to 2. With the counter at 0 neither byte moves. The last case runs
  // the counter out and wraps the byte index from 255 to 0.
  const Case cases[] = {{3, 10, 7, 3, 11}, {3, 10, 8, 2, 11}, {0, 10, 8, 0, 10}, {1, 255, 0x100, 0, 0}};
  for (const Case& c : cases) {
    MemoriaJogo image = ov_test::image_with({{0x400000, 0x200000}});
    ASSERT_TRUE(image.set_u8(ov_core::memory_map::kFlipCounter, c.counter).has_value());
    ASSERT_TRUE(image.set_u8(ov_core::memory_map::kPermutationIndex, c.index).has_value());
    ASSERT_TRUE(image.set_u32(ov_core::memory_map::kFrameCounter, c.frame).has_value());
    ASSERT_TRUE(ltl::menu_flip_effects_v1(image).has_value());
    // The braces turn the u8 into an int, since a stream would print it as a character.
    EXPECT_EQ(image.u8(ov_core::memory_map::kFlipCounter).value(), c.counter_after) << int{c.counter} << " " << c.frame;
    EXPECT_EQ(image.u8(ov_core::memory_map::kPermutationIndex).value(), c.index_after)
        << int{c.counter} << " " << c.frame;
  }
}

TEST(MenuFlipEffects, AMissingByteIsTheImagesError) {
  // The image holds a single byte, the flip counter's. Its value of 2 makes the step go on to the
  // permutation index, which is not declared, and the image's own access error comes back.
  MemoriaJogo image = ov_test::image_with({{0x4DFB44, 1}});
  ASSERT_TRUE(image.set_u8(ov_core::memory_map::kFlipCounter, 2).has_value());
  EXPECT_EQ(ltl::menu_flip_effects_v1(image).error(),
            EngineError::undeclared_access(ov_core::memory_map::kPermutationIndex, 1));
}

}  // namespace

}  // namespace load_tail_test
