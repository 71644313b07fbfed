// The live game in validation mode over a native data directory of the
// synthetic CD whose proofs were recorded from the engine: frames are not
// paced, each is presented at once on the main thread, input is recorded but
// never sent.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "common/file_io.hpp"
#include "common/sha256.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/support/native_folder.hpp"

namespace validation_run_test {
namespace {

namespace fs = std::filesystem;
using live_fixture::Game;
using ostvar::game::LiveGame;

using live_fixture::NativeFolder;

LiveGame::Setup validation_setup() {
  auto s = live_fixture::setup_for(NativeFolder::shared().folder);
  s.manifest_path = NativeFolder::shared().manifest;
  s.validation = true;
  return s;
}

class ValidationRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(NativeFolder::shared().error, ""); }
};

TEST_F(ValidationRunTest, FramesRunUnpacedAndArePresentedOneByOne) {
  Game g(validation_setup());
  int presented = 0;
  g.main.present_directly = [&presented](const ostvar::session::Picture&) {
    ++presented;
    return std::optional<std::string>();
  };
  const auto reset = g.command("live-reset");
  ASSERT_TRUE(reset["live_stop"].is_null()) << reset["live_stop"].dump();
  g.command("live-play");
  g.queue.run(50);  // the clock never moves: every step advances a frame
  EXPECT_EQ(g.queue.delayed(), 0u);
  EXPECT_GE(g.status().frames, 40u);
  const auto s = g.command("live-pause");  // after one more step of the chain
  const auto frames = g.status().frames;
  EXPECT_EQ(presented, static_cast<int>(frames) + 1) << "the load phase's picture, then each frame's";
  EXPECT_TRUE(s["live_stop"].is_null()) << s["live_stop"].dump();
  EXPECT_EQ(s["execution_mode"], "test");
  EXPECT_EQ(s["input_policy"], "record-only");
  EXPECT_EQ(s["scenario"], "MONDE01 · validação sem entrada");
  EXPECT_EQ(s["phases"].size(), 257u);
  EXPECT_EQ(s["phases"][0], "load_tail");
  EXPECT_EQ(s["phases"][3], "between_frames2");
  EXPECT_EQ(s["phases"][256], "frame128");
  EXPECT_EQ(s["summary_sha256"].get<std::string>().size(), 64u);
  EXPECT_EQ(s["summary_verified"], true);
  EXPECT_EQ(s["render"]["equals_native_phase_end"], true);
  EXPECT_TRUE(s["native_metrics"]["gameFPS"].is_number_integer());
  EXPECT_EQ(s["native_metrics"]["gameFPS"], 0);
  EXPECT_TRUE(s["native_metrics"]["gameSpeed"].is_null());
  EXPECT_EQ(g.deliveries.back().label,
            "Validar · Quadro " + std::to_string(frames) + " · pausado · sem entrada aplicada");
  EXPECT_FALSE(g.deliveries.back().hide_cursor);
}

TEST_F(ValidationRunTest, PastFrame128ThePhaseListGrowsByTheCurrentPhase) {
  Game g(validation_setup());
  g.command("live-reset");
  nlohmann::json s;
  for (int i = 0; i <= 129; ++i) s = g.command("live-step");
  EXPECT_EQ(g.status().frames, 129u);
  EXPECT_EQ(s["phases"].size(), 258u);
  EXPECT_EQ(s["phases"].back(), "frame129");
}

TEST_F(ValidationRunTest, InputIsRecordedButNeverSent) {
  Game g(validation_setup());
  g.command("live-reset");
  g.game->set_recording(true);
  g.game->input_event(ostvar::input::LiveInputEvent::key(0, true));  // refused if it were sent
  g.settle();
  ASSERT_EQ(g.main.recorded_events.size(), 1u);
  EXPECT_EQ(g.main.recorded_events[0].first, 129u);
  EXPECT_EQ(ov_bridge::live_human_events(g.game->session().bridge()), 0u);
  EXPECT_EQ(g.game->stop_report(), "");
}

}  // namespace
}  // namespace validation_run_test
