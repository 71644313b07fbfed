// Single drawers run outside a frame, with the inputs the render pass would
// give them: the surface keeps the drawing, the image and the renderer's
// carried writes stay as they were.
#include <gtest/gtest.h>

#include "render/render.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/render_fixture.hpp"

namespace drawer_probes_test {

namespace {

using namespace ov_core;
using namespace ov_test;
namespace mm = memory_map;
using render::Error;

using ov_test::cell;

TEST(DrawerProbes, ObjectAndProjectileDrawersReadTheirCellsLikeThePass) {
  auto image = render_image();
  ASSERT_TRUE(image.set_u8(mm::kLocalPlayer, 2));
  set_object(image, cell(40, 40), 24, 1);
  set_fog(image, cell(40, 40), 0, 0x10, 2);  // fogged for the local player only
  const memory::MemoriaJogo before = image;
  auto r = kit_renderer();
  state::Registers regs{};
  regs.eax = 100;
  regs.ecx = 200;
  regs.edx = cell(40, 40);
  std::fill(r.surface_mut().begin(), r.surface_mut().end(), u8{50});
  ASSERT_TRUE(r.object_fixture(image, regs, 0));
  // Sprite 9093 + 16 + 1 pasted, then shaded: the local player's fog counts.
  EXPECT_EQ(r.surface()[200 * 800 + 100], kit_shadow(9110 & 0xFF));
  EXPECT_TRUE(image == before);
  EXPECT_TRUE(r.persistent_overlay().empty());

  // A projectile out of the local player's sight is not drawn; in sight it is.
  const u32 p = kKitProjectiles + 56 * 4;
  ASSERT_TRUE(image.set_u8(p, 6));
  ASSERT_TRUE(image.set_u8(p + 2, 1));
  ASSERT_TRUE(image.set_u16(p + 0x0C, 32 * 20 + 3));
  ASSERT_TRUE(image.set_u16(p + 0x0E, 32 * 30 + 3));
  set_fog(image, cell(20, 30), 0, 0x10, 2);
  auto fresh = kit_renderer();
  ASSERT_TRUE(fresh.projectile_fixture(image, 4));
  EXPECT_EQ(fresh.surface()[323 * 800 + 323], 0) << "fogged cell";
  set_fog(image, cell(20, 30), 0, 0, 2);
  ASSERT_TRUE(fresh.projectile_fixture(image, 4));
  EXPECT_EQ(fresh.surface()[323 * 800 + 323], 8309 & 0xFF);
  EXPECT_EQ(fresh.projectile_fixture(image, 100).error(), Error::invalid("projectile record outside 0..99"));
}

TEST(DrawerProbes, UnitAndBuildingFixturesFoldAStopIntoTheirOutcome) {
  auto image = render_image();
  const u32 u = kKitUnits + 276 * 12;
  ASSERT_TRUE(image.put(u, ov_core::unit::kType, 26));  // outside the type table: no body
  ASSERT_TRUE(image.put(u, ov_core::unit::kState, 2));
  ASSERT_TRUE(image.set_u16(mm::kUnitHovered, 0xFFFF));
  state::Registers regs{};
  regs.edx = 12;
  auto r = kit_renderer();
  const auto unit = r.unit_wiring_fixture(image, regs);
  ASSERT_TRUE(unit) << unit.error().debug();
  EXPECT_EQ(unit->disposition, 2u);
  EXPECT_EQ(unit->stop_address, 0x41591Fu);
  EXPECT_EQ(unit->stop_text, std::optional<std::string>("AffEngin unit 12 type 26 has no committed body"));
  // A cell without a structure: the clip kept and put back, nothing drawn.
  const auto empty = r.render_building_fixture(image, 64, 64, cell(30, 30));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->disposition, 0u);
  EXPECT_EQ(named(empty->observations, "recorte_salvo").size(), 1u);
  // A structure index past the pool.
  ASSERT_TRUE(image.set_u16(kKitUnitMap + 2 * cell(30, 30), 0x8000 | (1000 << 5)));
  const auto beyond = r.render_building_fixture(image, 64, 64, cell(30, 30));
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->stop_text, std::optional<std::string>("structure index beyond pool"));
  // The overlay fixture's unit branch returns the drawer's stop as an error.
  EXPECT_EQ(r.overlay_fixture(image, regs, 0).error().kind(), Error::Kind::Stop);
}

}  // namespace

}  // namespace drawer_probes_test
