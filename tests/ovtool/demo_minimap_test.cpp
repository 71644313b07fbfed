// A left click on the minimap in the demo's first stage, played as a script
// of `ovtool --input` plays it: with nothing selected it brings the clicked
// part of the map into the view; with units selected it leaves the view and
// sends them there, as the playing guide says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mission/play_start.hpp"
#include "ovtool_support/arguments.hpp"
#include "ovtool_support/input_script.hpp"
#include "ovtool_support/run_frames.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"
#include "support/temp_dir.hpp"
#include "testkit/demo_cd.hpp"

namespace demo_minimap_test {

namespace {

namespace mm = ov_core::memory_map;
using ov_core::u16;
using ov_core::u32;

// The minimap's bottom right corner, on the 40 x 40 camp: the cell (37, 37).
constexpr int kMinimapX = 780, kMinimapY = 580;
constexpr u32 kClickedCell = 37 + 256 * 37;
constexpr u32 kFrames = 200;

struct Played {
  u16 origin_x = 0, origin_y = 0;
  u16 worker_cell = 0, worker_destination = 0;
};

Played play(const ov_test::TempDir& dir, const std::string& clicks) {
  Played out;
  const std::string cd = (dir.path() / "cd").string();
  std::vector<std::string> written;
  std::string error;
  EXPECT_TRUE(ov_test::write_demo_cd(cd, written, error)) << error;
  auto script = ovtool::parse_input_script(clicks);
  EXPECT_TRUE(script);
  const std::vector<std::string> words = {cd, "--stage", "MONDE01.ETA", "--frames", std::to_string(kFrames)};
  auto options = ovtool::parse_run_options(ovtool::Args(words.begin(), words.end()), false, error);
  EXPECT_TRUE(options) << error;
  if (!options || !script) return out;
  options->script = *script;
  auto world = ovtool::start_world("test", *options);
  EXPECT_TRUE(world);
  if (!world) return out;
  ov_core::save::ResumeState run;
  run.input = ov_core::play_start::host_input();
  ovtool::FrameSink sink;
  sink.print = false;
  sink.digest_every = 0;
  sink.script = &*options->script;
  EXPECT_TRUE(ovtool::run_frames("test", *world, run, 0, kFrames, sink));
  const auto& m = world->memory();
  out.origin_x = m.u16(mm::kOriginX).value_or(0xFFFF);
  out.origin_y = m.u16(mm::kOriginY).value_or(0xFFFF);
  const auto worker = mm::unit_record(m, 0);
  EXPECT_TRUE(worker);
  if (worker) {
    out.worker_cell = m.get(*worker, ov_core::unit::kCell).value_or(0);
    out.worker_destination = m.get(*worker, ov_core::unit::kDestination).value_or(0);
  }
  return out;
}

std::string click(u32 frame, int x, int y) {
  const std::string at = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
  return std::to_string(frame) + " move" + at + std::to_string(frame + 1) + " left down" + at +
         std::to_string(frame + 3) + " left up" + at;
}

}  // namespace

TEST(DemoMinimap, ALeftClickMovesTheViewOrSendsTheSelectedUnits) {
  // Nothing selected: the view's origin moves so that the clicked cell is in
  // view (the camp is 40 x 40 cells, the view 25 x 17).
  {
    ov_test::TempDir dir;
    const Played p = play(dir, click(10, kMinimapX, kMinimapY));
    EXPECT_EQ(p.origin_x, 15u);
    EXPECT_EQ(p.origin_y, 23u);
  }
  // The first field worker selected (the walk's first click): the view stays
  // and the worker is sent to the clicked cell.
  {
    ov_test::TempDir dir;
    const Played p = play(dir, click(20, 464, 400) + click(30, kMinimapX, kMinimapY));
    EXPECT_EQ(p.origin_x, 0u);
    EXPECT_EQ(p.origin_y, 0u);
    EXPECT_EQ(p.worker_destination, kClickedCell);
    EXPECT_NE(p.worker_cell, ov_test::cell_of(14, 12)) << "the worker walks";
  }
}

}  // namespace demo_minimap_test
