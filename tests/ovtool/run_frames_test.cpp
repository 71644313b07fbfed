// The frame runner `ovtool step` plays a stage with: with an input script the
// player sits at the machine from the start phase on, as the game starts a
// stage, so a stage whose units need the player's runtime at the first tick
// plays; and a decided stage says after which frame its result screen opened.
#include "ovtool_support/run_frames.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mission/play_start.hpp"
#include "support/temp_dir.hpp"
#include "testkit/front_end_cd.hpp"
#include "testkit/stage_trade.hpp"
#include "testkit/synthetic_cd.hpp"
#include "world/save.hpp"

namespace run_frames_test {

namespace {

using ov_core::u32;

enum class Cd { Market, FrontEnd };

// The synthetic CD with the market's files or the front end's, written once.
std::string cd(Cd which) {
  static const ov_test::TempDir dir;
  const auto write = [](const char* name, Cd kind) {
    const auto path = dir.path() / name;
    std::string error;
    std::vector<std::string> written;
    bool ok = ov_test::write_synthetic_cd(path, error);
    if (ok && kind == Cd::Market) ok = ov_test::write_market_files(path, written, error);
    if (ok && kind == Cd::FrontEnd) ok = ov_test::write_front_end_files(path, true, error);
    EXPECT_TRUE(ok) << error;
    return path.string();
  };
  static const std::string market = write("market", Cd::Market);
  static const std::string front_end = write("front-end", Cd::FrontEnd);
  return which == Cd::Market ? market : front_end;
}

// What `ovtool step DIR --stage STAGE --mode M --input idle.txt --frames N`
// plays: whether every frame ran, and what the runner wrote on stderr.
struct Played {
  bool ran = false;
  std::string said;
};
Played play(Cd which, const std::string& stage, u32 mode, u32 frames) {
  const std::vector<std::string> words = {cd(which),
                                          "--stage",
                                          stage,
                                          "--frames",
                                          std::to_string(frames),
                                          "--mode",
                                          std::to_string(mode),
                                          "--input",
                                          std::string(OV_SOURCE_DIR) + "/scripts/input/idle.txt"};
  std::string error;
  const ovtool::Args args(words.begin(), words.end());
  auto options = ovtool::parse_run_options(args, false, error);
  EXPECT_TRUE(options) << error;
  if (!options) return {};
  auto world = ovtool::start_world("step", *options);
  EXPECT_TRUE(world);
  if (!world) return {};
  ov_core::save::ResumeState resume;
  resume.input = ov_core::play_start::host_input();
  ovtool::FrameSink quiet;
  quiet.print = false;
  quiet.digest_every = 0;
  quiet.script = &*options->script;
  testing::internal::CaptureStderr();
  Played p;
  p.ran = ovtool::run_frames("step", *world, resume, 0, frames, quiet);
  p.said = testing::internal::GetCapturedStderr();
  return p;
}

TEST(RunFrames, AStageStartsWithThePlayerAtTheMachine) {
  // The market's stage holds units that step only with the player's runtime.
  const Played played = play(Cd::Market, "MONDE17.ETA", 1, 3);
  EXPECT_TRUE(played.ran) << played.said;
  EXPECT_EQ(played.said, "");
}

TEST(RunFrames, ADecidedStageSaysWhenItsResultScreenOpened) {
  // The front end's first stage is decided at its first tick; the result
  // screen opens a hundred ticks later, where the game loop has no tick.
  const Played played = play(Cd::FrontEnd, "MONDE01.ETA", 1, 101);
  EXPECT_FALSE(played.ran);
  EXPECT_NE(played.said.find("ovtool step: frame 100 phase 3: CalculGame game state at 0x42c868\n"), std::string::npos)
      << played.said;
  EXPECT_NE(played.said.find("ovtool step: the stage was decided: its result screen opened after frame 99;"),
            std::string::npos)
      << played.said;
  // A stage still in play says nothing of the kind.
  EXPECT_EQ(play(Cd::FrontEnd, "MONDE01.ETA", 1, 99).said, "");
}

}  // namespace

}  // namespace run_frames_test
