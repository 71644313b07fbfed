// The repository's box selection script (scripts/input/box-select.txt)
// played through the engine's input step on the harvest camp (the synthetic
// CD's MONDE11.ETA): once the workers have walked out under the view, the box
// over the map picks them out and the frame draws them with their marks,
// as it draws the box while it is held.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "committed_script.hpp"
#include "data/text.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/stage_drawing.hpp"
#include "support/stage_run.hpp"
#include "testkit/stage_harvest.hpp"
#include "testkit/synthetic_cd.hpp"

namespace box_select_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::memory::MemoriaJogo;
namespace mm = ov_core::memory_map;

constexpr u32 kPicked = 46;  // the frame the second box over the map is let go
constexpr u32 kHeld = 80;    // a frame the third box is held

std::vector<u16> selection(const MemoriaJogo& m) {
  std::vector<u16> out;
  const u16 n = m.u16(mm::kSelectionLists).value_or(0);
  for (u32 i = 0; i < n; ++i) out.push_back(m.u16(mm::kSelectionLists + 2 + 2 * i).value_or(0xFFFF));
  return out;
}

TEST(BoxSelect, TheBoxOverTheHarvestCampPicksOutItsWorkersAndTheFrameDrawsThem) {
  const ovtool::InputScript script = ov_test::committed_script("box-select.txt");
  auto image = ov_test::synthetic_stage_harvest_image();
  ASSERT_TRUE(image) << image.error().display();
  // The texts a session loads: the pointer over a unit names it.
  ASSERT_TRUE(ov_core::text::init_langue(*image, ov_test::synthetic_cd().textes, ov_core::text::kLanguagePtBr));
  ovtool::FrameHostInput given;  // the record of a phase points into it
  std::optional<MemoriaJogo> picked, held;
  const auto run = ov_test::play_stage(
      std::move(*image), kHeld,
      [&](u32 f, u32 phase) {
        given = script.at(f);
        return given.record(phase, script.capture_flags());
      },
      [&](u32 f, const MemoriaJogo& m) {
        if (f == kPicked) picked = m;
      });
  ASSERT_FALSE(run.error) << *run.error;
  ASSERT_TRUE(picked);
  held = *run.last;

  const std::vector<u16> units = selection(*picked);
  ASSERT_GE(units.size(), 2u);
  for (const u16 unit : units) {
    const u32 r = *mm::unit_record(*picked, unit);
    EXPECT_EQ(*picked->get(r, ov_core::unit::kOwner), 0) << unit;
    EXPECT_NE(*picked->get(r, ov_core::unit::kSelected), 0) << unit;
  }
  EXPECT_NE(*held->u8(mm::kBoxSelection), 0);

  for (const MemoriaJogo* m : {&*picked, &*held}) {
    ov_core::render_request::Slot slot{ov_test::synthetic_renderer(), std::nullopt};
    const auto drawn = ov_test::draw_frame(*m, slot);
    ASSERT_TRUE(drawn) << drawn.error().debug();
    EXPECT_EQ(drawn->outcome.disposition, 0u) << drawn->outcome.stop_text.value_or("");
  }
}

}  // namespace

}  // namespace box_select_test
