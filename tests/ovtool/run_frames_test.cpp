// The frame runner `ovtool step` plays a stage with: with an input script the
// player sits at the machine from the start phase on, as the game starts a
// stage, so a stage whose units need the player's runtime at the first tick
// plays, and without one such a stage's stop says it needs the player; and a
// decided stage says after which frame its result screen opened.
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
// Without `idle`, as the same line without --input plays it.
Played play(Cd which, const std::string& stage, u32 mode, u32 frames, bool idle = true) {
  std::vector<std::string> words = {cd(which), "--stage",           stage, "--frames", std::to_string(frames),
                                    "--mode",  std::to_string(mode)};
  if (idle) {
    words.push_back("--input");
    words.push_back(std::string(OV_SOURCE_DIR) + "/scripts/input/idle.txt");
  }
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
  if (options->script) quiet.script = &*options->script;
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

// A run with no player at the machine stops where a unit's step needs one;
// the stop says so in words and names --input (and --mode 1 where the start
// phase is where it stops), and a stop of another kind says nothing of it.
TEST(RunFrames, AStopForWantOfThePlayerSaysSo) {
  struct Case {
    u32 mode;
    u32 frames;
    bool idle;
    const char* said;  // empty: every frame runs
  };
  const char* const kNeedsInput =
      "ovtool step: the stage needs the player at the machine, and a run without --input has none: give --input "
      "SCRIPT to play it (scripts/input/idle.txt: the player at the machine, touching nothing)\n";
  const char* const kNeedsModeOne =
      "ovtool step: the stage needs the player at the machine from its start phase, which only --mode 1 runs with "
      "the player: give --mode 1 and --input SCRIPT to play it (scripts/input/idle.txt: the player at the machine, "
      "touching nothing)\n";
  const Case cases[] = {
      {1, 3, false, kNeedsInput},
      {0, 3, false, kNeedsModeOne},
      {2, 3, false, kNeedsModeOne},
      {0, 3, true, kNeedsModeOne},
      {1, 3, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.idle ? " with" : " without") << " --input");
    // The market's stage holds units that step only with the player's runtime.
    const Played played = play(Cd::Market, "MONDE17.ETA", c.mode, c.frames, c.idle);
    EXPECT_EQ(played.ran, *c.said == '\0');
    if (*c.said == '\0') continue;
    EXPECT_NE(played.said.find("ovtool step: frame 0 phase 1: EnginNextEtape state switch at 0x"), std::string::npos)
        << played.said;
    EXPECT_NE(played.said.find(c.said), std::string::npos) << played.said;
  }
  // A stage decided at its first tick stops at its result screen, which a
  // player does not pass either: nothing is said of the player.
  const Played decided = play(Cd::FrontEnd, "MONDE01.ETA", 1, 101);
  EXPECT_FALSE(decided.ran);
  EXPECT_EQ(decided.said.find("player at the machine"), std::string::npos) << decided.said;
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
