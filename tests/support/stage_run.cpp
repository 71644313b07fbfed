/*
 * Loads a world from a stage image and steps it phase by phase: phase 1 once, then phases 2 and 3
 * for each later frame, with the output of a step passed in as the input of the next. One loop
 * takes a fixed declared input and records a revision and digest per frame; the other asks a
 * callback before each phase and records only the final image. The first failure ends the run and
 * is reported in the result.
 */
#include "support/stage_run.hpp"

#include <utility>

#include "frame/tick_routines.hpp"
#include "input/host_input.hpp"
#include "testkit/stage_tick.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/tick_routines.hpp"
#include "world/world.hpp"

namespace ov_test {

// `frames` counts the frames after the start phase: 2 steps phases 1, 2, 3, 2, 3 and leaves three
// revisions and three digests.
StageRun run_stage(ov_core::memory::MemoriaJogo image, ov_core::u32 mode, ov_core::u32 rules, ov_core::u32 frames,
                   const std::optional<ov_core::player::DeclaredInput>& host, const FrameSeen& seen) {
  StageRun r;
  auto world = ov_core::world::World::load_with_rules(std::move(image), ov_core::world::Clock{0, 0, 30}, rules);
  if (!world) {
    r.error = "world: " + world.error().display();
    return r;
  }
  if (const auto set = world->set_execution_mode(mode); !set) {
    r.error = "mode: " + set.error().display();
    return r;
  }
  auto in = synthetic_frame_input();
  for (ov_core::u32 f = 0; f <= frames; ++f) {
    const std::vector<ov_core::u32> phases = f == 0 ? std::vector<ov_core::u32>{1} : std::vector<ov_core::u32>{2, 3};
    for (const ov_core::u32 p : phases) {
      const auto out = host && p != 1 ? world->input_step(p, in, *host, ov_core::tick_routines::legacy_phase())
                                      : world->frame_step(p, in, ov_core::tick_routines::legacy_phase());
      if (!out) {
        r.error = "frame " + std::to_string(f) + " phase " + std::to_string(p) + ": " + out.error().display();
        // The failed frame adds no revision or digest, so both lists end at the last complete
        // frame.
        r.last = world->memory();
        return r;
      }
      in = *out;
    }
    r.revisions.push_back(world->revision());
    r.digests.push_back(image_sha256(world->memory()));
    if (seen) seen(f, world->memory());
  }
  r.last = world->memory();
  return r;
}

StageRun watch_stage(ov_core::memory::MemoriaJogo image, ov_core::u32 frames) {
  ov_core::host_input::Record watching;
  watching.flags = ov_core::host_input::kFlagSounds;
  return play_stage(std::move(image), frames, [&watching](ov_core::u32, ov_core::u32) { return watching; });
}

// `last` is filled on success or when input_step fails; if loading, phase 1 or declaring an input
// fails, it stays empty.
StageRun play_stage(ov_core::memory::MemoriaJogo image, ov_core::u32 frames, const HostInputOf& host,
                    const FrameSeen& seen) {
  StageRun r;
  auto world = ov_core::world::World::load_with_rules(std::move(image), ov_core::world::Clock{0, 0, 30}, 0);
  if (!world) {
    r.error = "world: " + world.error().display();
    return r;
  }
  auto in = world->frame_step(1, synthetic_frame_input(), ov_core::tick_routines::legacy_phase());
  if (!in) {
    r.error = "frame 0 phase 1: " + in.error().display();
    return r;
  }
  for (ov_core::u32 f = 1; f <= frames; ++f) {
    for (const ov_core::u32 phase : {2u, 3u}) {
      const std::string at = "frame " + std::to_string(f) + " phase " + std::to_string(phase) + ": ";
      auto declared = ov_core::host_input::declare(phase, host(f, phase));
      if (!declared) {
        r.error = at + declared.error().display();
        return r;
      }
      // `in` holds a value here, since phase 1 and every earlier step returned on failure.
      auto out = world->input_step(phase, *in, std::move(*declared));
      if (!out) {
        r.error = at + out.error().display();
        r.last = world->memory();
        return r;
      }
      in = std::move(out);
    }
    if (seen) seen(f, world->memory());
  }
  r.last = world->memory();
  return r;
}

}  // namespace ov_test
