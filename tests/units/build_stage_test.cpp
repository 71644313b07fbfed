// The synthetic CD's MONDE08.ETA played with the player at the machine: a
// builder walks to its site and opens it (the stock pays), a barracks nearly
// raised is finished and its builder goes back, and a wall piece is finished
// and the next ones of the builder's list are laid, joining the wall.
#include <gtest/gtest.h>

#include "frame/tick_routines.hpp"
#include "input/host_input.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_build.hpp"
#include "testkit/synthetic_cd_tick.hpp"
#include "world/world.hpp"

namespace build_stage_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

constexpr u32 kFrames = 600;

u16 stock(const MemoriaJogo& m, u32 resource) { return *m.u16(mm::kPlayerStock + 8 * resource + 2); }
u8 unit8(const MemoriaJogo& m, u32 slot, u32 offset) { return *m.u8(*mm::unit_record(m, slot) + offset); }
u16 unit16(const MemoriaJogo& m, u32 slot, u32 offset) { return *m.u16(*mm::unit_record(m, slot) + offset); }
u8 structure8(const MemoriaJogo& m, u32 s, u32 offset) { return *m.u8(*mm::structure_record(s) + offset); }
u16 structure16(const MemoriaJogo& m, u32 s, u32 offset) { return *m.u16(*mm::structure_record(s) + offset); }
using ov_test::cell;

// The structure whose top-left cell is `c`, among the live records; 1000 when none.
u32 structure_at(const MemoriaJogo& m, u16 c) {
  for (u32 s = 0; s < mm::kStructureSlots; ++s)
    if (structure8(m, s, ov_core::structure::kStatus.offset) != 0 &&
        structure16(m, s, ov_core::structure::kCell.offset) == c)
      return s;
  return mm::kStructureSlots;
}

u8 network(const MemoriaJogo& m, u16 c) { return *m.u8(*m.u32(mm::kSecondPathBlock) + c); }

TEST(BuildStage, BuildersOpenRaiseAndLayTheirStructures) {
  auto image = ov_test::synthetic_stage_build_image();
  ASSERT_TRUE(image.has_value()) << image.error().display();
  const u16 first = stock(*image, 1), second = stock(*image, 2);
  const ov_test::StageRun run = ov_test::watch_stage(std::move(*image), kFrames);
  ASSERT_FALSE(run.error) << *run.error;
  const MemoriaJogo& m = *run.last;

  // The walker opened its dwelling (nobody's while it is raised) three rows
  // below its site and works on it; the stock paid for the sites.
  const u32 dwelling = structure_at(m, cell(9, 7));
  ASSERT_LT(dwelling, mm::kStructureSlots);
  EXPECT_EQ(structure8(m, dwelling, ov_core::structure::kType.offset), 1);
  EXPECT_EQ(structure8(m, dwelling, ov_core::structure::kStatus.offset), 2);
  EXPECT_EQ(structure8(m, dwelling, ov_core::structure::kOwner.offset), 200);
  EXPECT_GT(structure16(m, dwelling, ov_core::structure::kProgress.offset), 1);
  EXPECT_EQ(unit16(m, ov_test::kBuildWalker, 192), dwelling);
  EXPECT_LT(stock(m, 1), first);
  EXPECT_LT(stock(m, 2), second);

  // The barracks stands; its builder is idle, bound back where it came from.
  EXPECT_EQ(structure8(m, 0, ov_core::structure::kStatus.offset), 5);
  EXPECT_EQ(structure16(m, 0, ov_core::structure::kProgress.offset), 300);
  EXPECT_EQ(unit8(m, ov_test::kBuildFinisher, ov_core::unit::kState.offset), 7);
  EXPECT_EQ(unit16(m, ov_test::kBuildFinisher, 126), cell(12, 8));

  // The wall piece stands; the next one of the list is laid beside it, its
  // player's from the start, joined to the wall, and the last waits its turn.
  EXPECT_EQ(structure8(m, 1, ov_core::structure::kStatus.offset), 5);
  const u32 next = structure_at(m, cell(21, 10));
  ASSERT_LT(next, mm::kStructureSlots);
  EXPECT_EQ(structure8(m, next, ov_core::structure::kType.offset), 9);
  EXPECT_EQ(structure8(m, next, ov_core::structure::kOwner.offset), 0);
  EXPECT_NE(network(m, cell(21, 10)), 0);
  EXPECT_EQ(network(m, cell(21, 10)), network(m, cell(20, 10)));
  EXPECT_EQ(network(m, cell(20, 11)), network(m, cell(20, 10)));
  EXPECT_EQ(unit16(m, ov_test::kBuildWaller, 216), 1);
  EXPECT_EQ(unit16(m, ov_test::kBuildWaller, 196), cell(22, 10));
}

}  // namespace

}  // namespace build_stage_test
