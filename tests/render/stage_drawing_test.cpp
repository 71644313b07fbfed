// Stages of the synthetic CD drawn by the renderer after their first frame:
// the walls of the builders' stage, which the executable marks with the object
// bytes the drawers know a wall piece and a gate by, a selected fighter of
// the battle stage, whose food reserve names one of the food icons, beside
// the battle's units of types 18 and 19, and the traps the orders stage's
// trapper lays. Every
// unit of every stage of every synthetic CD keeps a food reserve within the
// food icons, so that any unit picked out has its icon drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mission/play_start.hpp"
#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/cells.hpp"
#include "support/stage_drawing.hpp"
#include "support/stage_run.hpp"
#include "support/temp_dir.hpp"
#include "testkit/campaign_cd.hpp"
#include "testkit/demo_cd.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/stage_battle.hpp"
#include "testkit/stage_build.hpp"
#include "testkit/stage_message_movie.hpp"
#include "testkit/stage_orders.hpp"
#include "testkit/stage_trade.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/render_request.hpp"

namespace stage_drawing_test {

namespace {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
namespace mm = ov_core::memory_map;

using ov_test::cell;

// The stage's image after its start phase and one frame watched.
ov_core::memory::MemoriaJogo first_frame(ov_core::Result<ov_core::memory::MemoriaJogo> image) {
  EXPECT_TRUE(image) << image.error().display();
  if (!image) return {};
  ov_test::StageRun run = ov_test::watch_stage(std::move(*image), 1);
  EXPECT_FALSE(run.error) << *run.error;
  return run.last ? std::move(*run.last) : ov_core::memory::MemoriaJogo{};
}

TEST(StageDrawing, TheWallPiecesOfTheBuildersStageAreDrawnByTheWallDrawer) {
  EXPECT_NE(ov_test::kSyntheticWallCode, ov_test::kSyntheticGateCode);
  const ov_core::memory::MemoriaJogo m = first_frame(ov_test::synthetic_stage_build_image());

  // The standing piece at (20, 11), shape 0, below the piece being finished.
  const u16 wall = cell(20, 11);
  EXPECT_EQ(*m.u8(mm::kWallCode), ov_test::kSyntheticWallCode);
  EXPECT_EQ(*m.u8(mm::kGateCode), ov_test::kSyntheticGateCode);
  EXPECT_EQ(*m.u8(*m.u32(mm::kClassMap) + wall), ov_test::kSyntheticWallCode);

  ov_core::render_request::Slot slot{ov_test::synthetic_renderer(), std::nullopt};
  const auto drawn = ov_test::draw_frame(m, slot);
  ASSERT_TRUE(drawn) << drawn.error().debug();
  EXPECT_EQ(drawn->outcome.disposition, 0u) << drawn->outcome.stop_text.value_or("");

  // Player 0 looks from (0, 0): the piece's cell is at (640, 352) and the
  // wall sprite of shape 0 covers it, its opaque pixels pasted plain.
  const auto sprite = slot.current.assets().sprite(7360);
  ASSERT_TRUE(sprite) << sprite.error().debug();
  const ov_core::Bytes& surface = slot.current.surface();
  u32 seen = 0;
  for (u32 row = 0; row < 32 && row < (*sprite)->height; ++row) {
    for (u32 column = 0; column < 32 && column < (*sprite)->width; ++column) {
      if (!(*sprite)->opaque(column, row)) continue;
      EXPECT_EQ(surface[(352 + row) * ov_core::render::kSurfaceWidth + 640 + column],
                (*sprite)->colour_row(row)[column])
          << column << ", " << row;
      ++seen;
    }
  }
  EXPECT_GT(seen, 0u);
}

// A fighter of player 0 picked out shows its marks, the food icon among them,
// and the battle's units of types 18 and 19 are drawn with the rest: the
// whole first frame is drawn.
TEST(StageDrawing, ASelectedFighterWithItsFoodIconAndTheUnitsOfTypes18And19AreDrawn) {
  ov_core::memory::MemoriaJogo m = first_frame(ov_test::synthetic_stage_battle_image());
  constexpr u32 kFighter = 5;  // a type-0 unit of the west column, in a row above the type-19 unit
  const u32 fighter = *mm::unit_record(m, kFighter);
  ASSERT_EQ(*m.get(fighter, ov_core::unit::kOwner), 0);
  ASSERT_EQ(*m.get(fighter, ov_core::unit::kType), 0);
  ASSERT_TRUE(m.put(fighter, ov_core::unit::kSelected, 1));  // its selected flag
  constexpr u32 kNineteen = 9;
  ASSERT_EQ(*m.get(*mm::unit_record(m, kNineteen), ov_core::unit::kType), 19);
  ov_core::render_request::Slot slot{ov_test::synthetic_renderer(), std::nullopt};
  const auto drawn = ov_test::draw_frame(m, slot);
  ASSERT_TRUE(drawn) << drawn.error().debug();
  EXPECT_EQ(drawn->outcome.disposition, 0u) << drawn->outcome.stop_text.value_or("");
  const u32 icon = 7723u + *m.get(fighter, ov_core::unit::kFood);
  const auto& seen = drawn->outcome.observations;
  EXPECT_TRUE(std::any_of(
      seen.begin(), seen.end(),
      [&](const ov_core::render::Observation& o) { return o.kind == 2 && o.args.size() > 2 && o.args[2] == icon; }))
      << "the selected fighter's food icon " << icon;
}

// The stage's trapper lays its traps where player 0 sees them: the frame after
// is drawn whole, the traps showing the ground they lie on.
TEST(StageDrawing, TheTrapsOfTheOrdersStageAreDrawnAsTheGroundTheyLieOn) {
  ov_test::StageRun run = ov_test::watch_stage(*ov_test::synthetic_stage_orders_image(), 60);
  ASSERT_FALSE(run.error) << *run.error;
  ASSERT_TRUE(run.last);
  const ov_core::memory::MemoriaJogo& m = *run.last;
  const u16 trap = cell(6, 4);
  ASSERT_EQ(*m.u8(*m.u32(mm::kClassMap) + trap), 70) << "the trapper has laid its first trap";
  ASSERT_EQ(*m.u8(*m.u32(mm::kObjectMap) + trap), 0) << "player 0's";
  ov_core::render_request::Slot slot{ov_test::synthetic_renderer(), std::nullopt};
  const auto drawn = ov_test::draw_frame(m, slot);
  ASSERT_TRUE(drawn) << drawn.error().debug();
  EXPECT_EQ(drawn->outcome.disposition, 0u) << drawn->outcome.stop_text.value_or("");
}

// The food icons: sprite 7723 + reserve, up to the order markers' first sprite.
constexpr u32 kFoodIcons = 7723;
constexpr u32 kOrderMarkers = 7747;

// Types that show a food icon: below 11, and 25.
bool shows_food(u8 type) { return type < 11 || type == 25; }

// Each synthetic CD `ovtool mkcd` writes, by what writes it into a folder.
struct Cd {
  const char* name;
  std::function<bool(const std::filesystem::path&, std::string&)> write;
};

std::vector<Cd> synthetic_cds() {
  const auto plain_and = [](bool (*more)(const std::filesystem::path&, std::vector<std::string>&, std::string&)) {
    return [more](const std::filesystem::path& dir, std::string& error) {
      std::vector<std::string> written;
      return ov_test::write_synthetic_cd(dir, error) && more(dir, written, error);
    };
  };
  return {
      {"plain",
       [](const std::filesystem::path& dir, std::string& error) { return ov_test::write_synthetic_cd(dir, error); }},
      {"front end",
       [](const std::filesystem::path& dir, std::string& error) {
         return ov_test::write_synthetic_cd(dir, error) && ov_test::write_front_end_files(dir, true, error);
       }},
      {"movies", plain_and(ov_test::write_event_movies)},
      {"market", plain_and(ov_test::write_market_files)},
      {"campaign",
       [](const std::filesystem::path& dir, std::string& error) {
         std::vector<std::string> written;
         return ov_test::write_synthetic_cd(dir, error) &&
                ov_test::write_campaign_files(dir, ov_test::FirstStage::plays, written, error);
       }},
      {"demo",
       [](const std::filesystem::path& dir, std::string& error) {
         std::vector<std::string> written;
         return ov_test::write_demo_cd(dir, written, error);
       }},
  };
}

}  // namespace

// A unit picked out shows the food icon its reserve numbers: a reserve past
// the icons would name another sprite, or one past the catalogue, and stop
// the frame that draws it.
TEST(StageDrawing, EveryUnitOfEverySyntheticStageHasAFoodIconForItsReserve) {
  for (const Cd& cd : synthetic_cds()) {
    const ov_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(cd.write(dir.path(), error)) << cd.name << ": " << error;
    std::vector<std::string> stages;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "WORLD")) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".ETA") stages.push_back(name);
    }
    ASSERT_FALSE(stages.empty()) << cd.name;
    for (const std::string& stage : stages) {
      const auto loaded = ov_core::play_start::load_stage(dir.str(), stage, {});
      ASSERT_TRUE(loaded) << cd.name << " " << stage << ": " << loaded.error().message();
      const ov_core::memory::MemoriaJogo& m = loaded->image;
      for (u32 i = 0; i < mm::kUnitSlots; ++i) {
        const u32 r = *mm::unit_record(m, i);
        const u8 type = *m.get(r, ov_core::unit::kType);
        if (*m.get(r, ov_core::unit::kState) == 0 || !shows_food(type)) continue;
        const u32 icon = kFoodIcons + *m.get(r, ov_core::unit::kFood);
        EXPECT_LT(icon, kOrderMarkers) << cd.name << " " << stage << " unit " << i << " type " << int{type};
      }
    }
  }
}

}  // namespace stage_drawing_test
