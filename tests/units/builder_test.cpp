/*
 * Drives single steps of a builder unit over a synthetic memory image and checks what each step
 * writes to the unit record, the structure record and the maps. The tests start from one of two
 * worlds: world_with_builder gives a builder with a job and no structure yet, and at_work goes on
 * from there to a structure already opened. A test then changes a few fields, calls step, and
 * reads the results back from the same image, so consecutive steps see what the earlier ones
 * wrote. Where a step must do nothing, the whole image is compared with a copy taken before it.
 * Sound and animation are also called directly, without a step.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "services/unit_voices.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/structure_record.hpp"
#include "structures/footprints.hpp"
#include "support/unit_fixture.hpp"
#include "units/builder.hpp"
#include "units/unit_step.hpp"

namespace builder_test {

namespace {

namespace bd = ov_core::builder;
namespace fx = ov_test::unit;
namespace map = ov_test::map;
using ov_core::EngineError;
using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

constexpr u32 kJoin = ov_core::unit_step::addr::kJoin;
// Each structure type gets its footprint mask at kMasks + 0x100 * type, so type 9 has its own at
// 0x4A1900. A mask of more than 256 cells would run into the next type's.
constexpr u32 kMasks = 0x4A1000;
constexpr u8 kWall = 60;
constexpr u8 kGate = 61;
constexpr u16 kBuilder = 3;
constexpr u32 kSparks = 0x3000000;  // the projectile table

// Builder record fields.
constexpr u32 kReturnCell = 124, kDestination = 126, kPathState = 136, kPhase = 137, kTimer = 139, kWanted = 144,
              kFacing = 145, kAnimPhase = 164, kPhases = 165, kPhaseFrames = 167, kFrameCount = 169, kSite = 178,
              kBuildType = 190, kBuilding = 192, kQueue = 196, kQueued = 216;

// These four helpers take an offset inside the record of unit kBuilder, not an address; other
// records and maps are reached through map:: directly.
u8 byte(const MemoriaJogo& m, u32 offset) { return map::get8(m, fx::field(kBuilder, offset)); }
u16 word(const MemoriaJogo& m, u32 offset) { return map::get16(m, fx::field(kBuilder, offset)); }
void set8(MemoriaJogo& m, u32 offset, u32 v) { map::put8(m, fx::field(kBuilder, offset), v); }
void set16(MemoriaJogo& m, u32 offset, u32 v) { map::put16(m, fx::field(kBuilder, offset), v); }

// Fills in a structure type so that a site can be opened on it: the full progress goes to offset
// 4, the mask's address to offset 8, and each of the width * height mask bytes is set to 1, which
// makes the footprint a solid rectangle. The cost at offset 12 is not written here;
// StandsDownWithoutStock sets it.
void plant_type(MemoriaJogo& m, u32 type, u32 width, u32 height, u16 full) {
  map::plant_structure_type(m, type, width, height);
  map::put16(m, map::structure_type(type) + 4, full);
  const u32 at = kMasks + 0x100 * type;
  map::put32(m, map::structure_type(type) + 8, at);
  for (u32 i = 0; i < width * height; ++i) map::put8(m, at + i, 1);
}

// A builder of player 1 (not the local player: no sounds) standing at `at`,
// sent to build `type` on site `site`.
MemoriaJogo world_with_builder(u8 type, u16 at, u16 site) {
  MemoriaJogo m = fx::world();
  map::put8(m, ov_core::memory_map::kWallCode, kWall);
  map::put8(m, ov_core::memory_map::kGateCode, kGate);
  // Type 0 is two columns by three rows with an odd full progress of 9, which the clamp test
  // depends on. Types 9 and 12 are single cells, used for the wall and the gate.
  plant_type(m, 0, 2, 3, 9);
  plant_type(m, 9, 1, 1, 4);
  plant_type(m, 12, 1, 1, 4);
  fx::set_unit(m, kBuilder, 1, 7, 11);
  set16(m, 8, at);
  set16(m, kDestination, site);
  set16(m, kSite, site);
  set8(m, kBuildType, type);
  // 0xFFFF means no structure yet, which is what makes the first step try to open the site. Index
  // 0 could not serve as the empty value, since it is the first structure's.
  set16(m, kBuilding, 0xFFFF);
  map::put32(m, fx::field(kBuilder, 260), 0xFFFFFFFF);
  return m;
}

ov_core::Result<u32> step(MemoriaJogo& m) { return bd::step(m, kBuilder); }

TEST(Builder, OnlyBuildersOfType7Build) {
  MemoriaJogo m = world_with_builder(0, fx::cell(10, 10), fx::cell(10, 10));
  // Byte 1 of the record is the unit's type. The job stays complete otherwise, so the type alone
  // keeps the step from opening the site.
  map::put8(m, fx::field(kBuilder, 1), 6);
  const MemoriaJogo before = m;
  EXPECT_EQ(*step(m), kJoin);
  EXPECT_TRUE(m == before);
}

TEST(Builder, OpensItsSiteWhenTheTypeFits) {
  MemoriaJogo m = world_with_builder(0, fx::cell(10, 10), fx::cell(10, 10));
  ASSERT_EQ(*step(m), kJoin);
  // The new structure takes record 0, the first one, and the builder keeps its index. Phase 1
  // marks it as at work, and the timer starts at the 20 frames that separate two blows.
  EXPECT_EQ(word(m, kBuilding), 0);
  EXPECT_EQ(byte(m, kPhase), 1);
  EXPECT_EQ(byte(m, kTimer), 20);
  EXPECT_EQ(byte(m, kWanted), 3);
  // The footprint ends two rows below and a column right of the site.
  EXPECT_EQ(map::get16(m, map::structure_record(0) + ov_core::structure::kCell.offset), fx::cell(10, 10));
  EXPECT_EQ(map::get8(m, map::structure_record(0) + ov_core::structure::kStatus.offset), 2);
}

TEST(Builder, WaitsOnASiteThatDoesNotFit) {
  MemoriaJogo m = world_with_builder(0, fx::cell(10, 10), fx::cell(10, 10));
  // The site is (10, 10) and type 0 covers columns 10 to 11 and rows 10 to 12, so (11, 12) is the
  // far corner of the footprint. Blocking it shows that the whole rectangle is tested and not just
  // the site's own cell.
  map::put8(m, map::kCollisionMap + fx::cell(11, 12), 1);
  const MemoriaJogo before = m;
  ASSERT_EQ(*step(m), kJoin);
  EXPECT_TRUE(m == before);
}

TEST(Builder, StandsDownWithoutStock) {
  MemoriaJogo m = world_with_builder(0, fx::cell(10, 10), fx::cell(10, 10));
  map::put16(m, map::structure_type(0) + 12, 1);  // a cost the player cannot pay
  // The refusal for lack of stock differs from the wait on a blocked site: here the builder's
  // state goes to 7, and structure record 0 must still have status 0, so no half-opened structure
  // remains.
  ASSERT_EQ(*step(m), kJoin);
  EXPECT_EQ(word(m, kBuilding), 0xFFFF);
  EXPECT_EQ(byte(m, 2), 7);
  EXPECT_EQ(byte(m, kPhase), 0);
  EXPECT_EQ(map::get8(m, map::structure_record(0) + ov_core::structure::kStatus.offset), 0);
}

TEST(Builder, GivesUpAtADestinationOffItsSite) {
  MemoriaJogo m = world_with_builder(0, fx::cell(10, 10), fx::cell(20, 20));
  // The builder stands on its destination, so it has arrived, yet its site is (20, 20). The step
  // must drop the job rather than open a structure far from the builder: type 255 and site 0xFFFF
  // both mean no job, and the path state left at 4 has to be cleared.
  set16(m, kDestination, fx::cell(10, 10));
  set8(m, kPathState, 4);
  ASSERT_EQ(*step(m), kJoin);
  EXPECT_EQ(byte(m, kBuildType), 255);
  EXPECT_EQ(word(m, kSite), 0xFFFF);
  EXPECT_EQ(word(m, kBuilding), 0xFFFF);
  EXPECT_EQ(byte(m, 2), 7);
  EXPECT_EQ(byte(m, kPathState), 0);
}

TEST(Builder, RepairStateOnTheWayIsNotBuilt) {
  MemoriaJogo m = world_with_builder(0, fx::cell(10, 10), fx::cell(10, 10));
  // State 15 while kBuilding is still 0xFFFF is a combination the step answers with an error
  // instead of a kJoin result, so a caller has to check the Result before using its value.
  set8(m, 2, 15);
  auto r = step(m);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("CalculConstruireBatiment", 0x44B15D));
}

TEST(WallBuilder, OpensTheWallFromANeighbouringCell) {
  const u16 site = fx::cell(12, 12);
  MemoriaJogo m = world_with_builder(9, fx::cell(11, 12), site);
  ASSERT_EQ(*step(m), kJoin);
  EXPECT_EQ(word(m, kBuilding), 0);
  EXPECT_EQ(byte(m, kPhase), 1);
  // Opening a wall writes the wall code to the class map at once, before any progress is made. The
  // code is the one planted at kWallCode, so the world must set it before the step.
  EXPECT_EQ(map::get8(m, map::kClassMap + site), kWall);
  EXPECT_EQ(map::get8(m, map::structure_record(0) + ov_core::structure::kOwner.offset),
            1);  // a wall is its player's at once
}

TEST(WallBuilder, AWallThatDoesNotFitIsSkippedForTheNext) {
  const u16 site = fx::cell(12, 12);
  MemoriaJogo m = world_with_builder(9, fx::cell(11, 12), site);
  map::put8(m, map::kCollisionMap + site, 1);
  set16(m, kQueue, fx::cell(20, 20));
  set16(m, kQueue + 2, fx::cell(21, 20));
  set16(m, kQueued, 2);
  ASSERT_EQ(*step(m), kJoin);
  // The first queued cell becomes both site and destination, the second moves down to slot 0, and
  // the count drops from 2 to 1. State 11 then sends the builder on.
  EXPECT_EQ(word(m, kSite), fx::cell(20, 20));
  EXPECT_EQ(word(m, kDestination), fx::cell(20, 20));
  EXPECT_EQ(word(m, kQueue), fx::cell(21, 20));
  EXPECT_EQ(word(m, kQueued), 1);
  EXPECT_EQ(byte(m, 2), 11);
  // The last one does not fit either: the list is empty and the job given up.
  set16(m, kSite, site);
  // Slot 0 of the queue still holds (21, 20) at this point. The count alone says that nothing is
  // left, so code reading the queue must go by kQueued and not by the cells.
  set16(m, kQueued, 0);
  ASSERT_EQ(*step(m), kJoin);
  EXPECT_EQ(byte(m, kBuildType), 255);
  EXPECT_EQ(byte(m, 2), 7);
}

TEST(WallBuilder, AGateThatDoesNotFitKeepsItsBuilderWaiting) {
  MemoriaJogo m = world_with_builder(12, fx::cell(11, 12), fx::cell(12, 12));
  const MemoriaJogo before = m;
  ASSERT_EQ(*step(m), kJoin);
  // Type 12 is refused on this open ground without any write, and the job stays. A type 9 wall in
  // the same position, with an empty queue, would have lost its job.
  EXPECT_TRUE(m == before);
}

// A builder at work on structure 0 (type 0, full progress 9).
MemoriaJogo at_work(u16 progress, u16 owed, u8 timer, u8 anim_phase) {
  MemoriaJogo m = world_with_builder(0, fx::cell(10, 10), fx::cell(10, 10));
  map::plant_structure(m, 0, 0, fx::cell(10, 10));
  map::put8(m, map::structure_record(0) + ov_core::structure::kStatus.offset, 2);
  map::put8(m, map::structure_record(0) + ov_core::structure::kOwner.offset, 200);
  map::put16(m, map::structure_record(0) + ov_core::structure::kProgress.offset, progress);
  map::put16(m, map::structure_record(0) + ov_core::structure::kDamage.offset, owed);
  map::put32(m, map::structure_record(0) + ov_core::structure::kSound.offset, 0xFFFFFFFF);
  // Points the builder at structure 0. With kBuilding set and phase 1, the next step works on the
  // structure instead of opening the site again.
  set16(m, kBuilding, 0);
  set8(m, kPhase, 1);
  set8(m, kTimer, timer);
  set8(m, kAnimPhase, anim_phase);
  set8(m, kPhases, 4);
  // At 50 frames a phase, one step does not move the animation on, so the swing tested in that
  // step is the anim_phase the test passed in.
  set8(m, kPhaseFrames, 50);
  // Wanted and actual facing must agree, otherwise the step is spent on turning and neither timer
  // nor progress moves.
  set8(m, kWanted, 3);
  set8(m, kFacing, 3);
  // Room for the sparks.
  EXPECT_TRUE(m.declare(kSparks, ov_core::Bytes(0x10000, 0)).has_value());
  map::put32(m, ov_core::memory_map::kProjectileTable, kSparks);
  return m;
}

TEST(Construction, BlowsComeEveryTwentyFramesOnTheSwing) {
  struct Case {
    const char* what;
    u16 progress, owed;
    u8 timer, anim_phase;
    u16 progress_after, owed_after;
    u8 timer_after;
  };
  // A blow needs both a timer that has run down and animation phase 2. Timer 1 with phase 1 drops
  // to 0 and waits there; timer 0 with phase 2 strikes without counting below zero. A blow is
  // worth 2 and goes to the work owed first: 3 owed becomes 1, and 1 owed becomes 0 with the
  // unused point lost, since progress stays at 1.
  const std::vector<Case> cases = {
      {"the timer runs", 1, 0, 5, 2, 1, 0, 4},        {"no swing, no blow", 1, 0, 1, 1, 1, 0, 0},
      {"a blow adds 2", 1, 0, 1, 2, 3, 0, 20},        {"a spent timer and a swing", 1, 0, 0, 2, 3, 0, 20},
      {"work owed goes first", 1, 3, 1, 2, 1, 1, 20}, {"the last of the work owed", 1, 1, 1, 2, 1, 0, 20},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = at_work(c.progress, c.owed, c.timer, c.anim_phase);
    auto r = step(m);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().display();
    EXPECT_EQ(map::get16(m, map::structure_record(0) + ov_core::structure::kProgress.offset), c.progress_after)
        << c.what;
    EXPECT_EQ(map::get16(m, map::structure_record(0) + ov_core::structure::kDamage.offset), c.owed_after) << c.what;
    EXPECT_EQ(byte(m, kTimer), c.timer_after) << c.what;
    EXPECT_EQ(map::get8(m, map::structure_record(0) + ov_core::structure::kStatus.offset), 2) << c.what;
  }
}

TEST(Construction, ADismantledSiteSendsItsBuilderAway) {
  MemoriaJogo m = at_work(3, 0, 1, 2);
  // Status 3 ends the work even though the timer and swing are ready for a blow: progress stays at
  // 3, and the builder goes into state 2 towards the destination it already had.
  map::put8(m, map::structure_record(0) + ov_core::structure::kStatus.offset, 3);
  set16(m, kDestination, fx::cell(20, 20));
  ASSERT_TRUE(step(m).has_value());
  EXPECT_EQ(map::get16(m, map::structure_record(0) + ov_core::structure::kProgress.offset), 3);
  EXPECT_EQ(byte(m, 2), 2);  // on its way
  EXPECT_EQ(word(m, kDestination), fx::cell(20, 20));
}

TEST(Construction, TheBuilderTurnsToTheSiteFirst) {
  MemoriaJogo m = at_work(1, 0, 1, 2);
  set8(m, kWanted, 5);
  set8(m, kFrameCount, 7);
  ASSERT_TRUE(step(m).has_value());
  // Neither the animation nor the work goes on while it turns.
  EXPECT_EQ(map::get16(m, map::structure_record(0) + ov_core::structure::kProgress.offset), 1);
  EXPECT_EQ(byte(m, kTimer), 1);
  EXPECT_EQ(byte(m, kFrameCount), 7);
}

TEST(Construction, AnOddFullProgressIsReachedByTheClamp) {
  MemoriaJogo m = at_work(8, 0, 1, 2);
  ASSERT_TRUE(step(m).has_value());
  // From 8 a blow would give 10, past the full 9. The clamp brings it to exactly 9, and status
  // changes from 2 to 5 in the same step, while the builder is released only by the next one.
  EXPECT_EQ(map::get16(m, map::structure_record(0) + ov_core::structure::kProgress.offset), 9);
  EXPECT_EQ(map::get8(m, map::structure_record(0) + ov_core::structure::kStatus.offset), 5);
  // Next frame the work is over: the builder goes back where it came from.
  set16(m, kReturnCell, fx::cell(30, 31));
  ASSERT_TRUE(step(m).has_value());
  EXPECT_EQ(byte(m, kBuildType), 255);
  EXPECT_EQ(word(m, kSite), 0xFFFF);
  EXPECT_EQ(byte(m, 2), 7);
  EXPECT_EQ(word(m, kDestination), fx::cell(30, 31));
}

TEST(Construction, AFinishedWallTakesTheNextQueuedPiece) {
  MemoriaJogo m = at_work(9, 0, 1, 2);
  // The structure itself remains type 0 with progress already at its full 9. The queue is taken up
  // because of the builder's own build type, 9 for walls.
  set8(m, kBuildType, 9);
  set16(m, kQueue, fx::cell(40, 40));
  set16(m, kQueued, 1);
  ASSERT_TRUE(step(m).has_value());
  EXPECT_EQ(word(m, kSite), fx::cell(40, 40));
  EXPECT_EQ(byte(m, kPhase), 0);
  EXPECT_EQ(byte(m, 2), 11);
  EXPECT_EQ(word(m, kQueued), 0);
}

TEST(Construction, SoundsForTheLocalPlayer) {
  MemoriaJogo m = at_work(1, 0, 1, 2);
  map::put8(m, fx::field(kBuilder, 0), 0);                                        // the local player's builder
  map::put8(m, map::structure_record(0) + ov_core::structure::kOwner.offset, 0);  // and structure
  // A zero in the discovery map makes the cell known to the player. Without it the builder's sound
  // is dropped, as NoBuilderSoundOnUndiscoveredGround shows.
  map::put8(m, map::discovery(0, fx::cell(10, 10)), 0);
  ov_core::player::Runtime capture;
  capture.input.capture_sounds = true;
  m.attach_runtime(capture);
  // Both volumes are taken from the voice functions before the step, so the test checks that the
  // requests carry them without fixing their numbers.
  const u32 site_volume = ov_core::unit_voices::volume(m, fx::cell(10, 10)).value();
  const u32 unit_volume = ov_core::unit_voices::unit_volume(m, kBuilder).value();
  ASSERT_TRUE(step(m).has_value());
  const auto requests = ov_core::player::fixture_sound_requests(m);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0],
            (std::array<u32, 8>{0x41CFBC, 1, 66, 0x2500, map::structure_record(0) + 256, 0, 1, site_volume}));
  EXPECT_EQ(requests[1], (std::array<u32, 8>{0x44B33D, 1, 80, 7 * 0x10000 + 37 * 0x100, fx::field(kBuilder, 260), 0, 1,
                                             unit_volume}));
}

TEST(Construction, NoBuilderSoundOnUndiscoveredGround) {
  MemoriaJogo m = at_work(1, 0, 1, 2);
  map::put8(m, fx::field(kBuilder, 0), 0);
  ov_core::player::Runtime capture;
  capture.input.capture_sounds = true;
  m.attach_runtime(capture);
  // The call reports success although nothing is requested: a sound the player may not hear is not
  // an error.
  ASSERT_TRUE(bd::sound(m, kBuilder, 18).has_value());
  EXPECT_TRUE(ov_core::player::fixture_sound_requests(m).empty());
}

TEST(Construction, Animation) {
  struct Case {
    const char* what;
    u8 type, phase;
    u8 count, frames, phases, anim;
    u8 count_after, anim_after;
  };
  // The counter goes up first and is then compared: 4 becomes 5, equals the frames of a phase, and
  // returns to 0 while the phase moves on. Phase 3 of 4 wraps to 0. For type 6 the record says 9
  // phases, yet 3 still wraps to 0, so its count of four does not come from the record.
  const std::vector<Case> cases = {
      {"counting frames", 7, 1, 2, 5, 4, 1, 3, 1}, {"the next phase", 7, 1, 4, 5, 4, 1, 0, 2},
      {"phases wrap", 7, 1, 4, 5, 4, 3, 0, 0},     {"type 6 has four phases", 6, 1, 4, 5, 9, 3, 0, 0},
      {"not at work", 7, 0, 4, 5, 4, 1, 4, 1},     {"a type that is not animated", 9, 1, 4, 5, 4, 1, 4, 1},
  };
  for (const Case& c : cases) {
    MemoriaJogo m = fx::world();
    fx::set_unit(m, kBuilder, 1, c.type, 11);
    set8(m, kPhase, c.phase);
    set8(m, kFrameCount, c.count);
    set8(m, kPhaseFrames, c.frames);
    set8(m, kPhases, c.phases);
    set8(m, kAnimPhase, c.anim);
    ASSERT_TRUE(bd::animate(m, kBuilder).has_value()) << c.what;
    EXPECT_EQ(byte(m, kFrameCount), c.count_after) << c.what;
    EXPECT_EQ(byte(m, kAnimPhase), c.anim_after) << c.what;
  }
  MemoriaJogo m = fx::world();
  fx::set_unit(m, kBuilder, 1, 14, 11);
  set8(m, kPhase, 1);
  set8(m, kPhaseFrames + 1, 1);
  auto r = bd::animate(m, kBuilder);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), EngineError::unported_callee("AnimConstruireBatiment division by zero", 0x447E12));
}

}  // namespace

}  // namespace builder_test
