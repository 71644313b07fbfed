// What the self-check modes ask of a live game on its queue: engine memory
// only in validation mode, the players' alliances, the counters, and input
// fed by the program through the game view's checks and due-frame rule.
#include "Ostvar/session/self_check_reads.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>

#include "Ostvar/input/input_recording.hpp"
#include "common/file_io.hpp"
#include "common/sha256.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/support/native_folder.hpp"

namespace self_check_test {
namespace {

using live_fixture::Game;
using ostvar::input::input_due_frame;
using ostvar::session::read_memory;

// Program input as the window hands it over: the self-check's record read,
// then given to the game as its own.
std::optional<std::uint64_t> deliver_synthetic(Game& g, const nlohmann::json& record) {
  const auto event = ostvar::session::synthetic_event(record);
  if (!event) return std::nullopt;
  return g.game->program_input(*event);
}

namespace fs = std::filesystem;

using live_fixture::NativeFolder;

class SelfCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(live_fixture::ImportedCd::shared().error, ""); }
};

TEST(InputDueFrame, TheFirstFramesWithInputAre129AndOnAfterThatTheNextFrame) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 129},   {9, 129},   {127, 129},
                                                           {128, 129}, {129, 130}, {500, 501}};
  for (const auto& [frames, due] : cases) EXPECT_EQ(input_due_frame(frames), due) << frames;
}

TEST_F(SelfCheckTest, MemoryIsReadInValidationModeOnlyAndLengthsAreCheckedBeforeAnyBufferIsMade) {
  Game g;
  g.command("live-reset");
  auto& c = g.game->session();
  EXPECT_EQ(read_memory(c, 0x508f7c, 4), (nlohmann::json{{"error", "Leitura de memória disponível no modo Validar."}}));
  // The same questions as a validation session would get them.
  c.set_validation(true);
  EXPECT_EQ(read_memory(c, 0x508f7c, 0), (nlohmann::json{{"error", "Leitura nativa recusada: 1"}}));
  // Four gigabytes less one: no range of the memory image is that long.
  EXPECT_EQ(read_memory(c, 0, std::numeric_limits<std::uint32_t>::max()),
            (nlohmann::json{{"error", "Leitura nativa recusada: 3"}}));
  c.set_validation(false);
  // Without a session.
  Game none;
  none.game->session().set_validation(true);
  EXPECT_EQ(read_memory(none.game->session(), 0x508f7c, 4), (nlohmann::json{{"error", "Leitura nativa recusada: 1"}}));
}

TEST_F(SelfCheckTest, AValidationSessionAnswersTheBytesAsLowerCaseHexadecimal) {
  NativeFolder& native = NativeFolder::shared();
  ASSERT_EQ(native.error, "");
  auto setup = live_fixture::setup_for(native.folder);
  setup.manifest_path = native.manifest;
  setup.validation = true;
  Game g(setup);
  const auto reset = g.command("live-reset");
  ASSERT_TRUE(reset["live_stop"].is_null()) << reset["live_stop"].dump();
  for (int i = 0; i < 4; ++i) g.command("live-step");
  // The frame counter the snapshot observes at 0x508f7c, little-endian.
  const std::uint32_t counter = g.status().counter;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", counter & 0xff, (counter >> 8) & 0xff, (counter >> 16) & 0xff,
                counter >> 24);
  EXPECT_EQ(read_memory(g.game->session(), 0x508f7c, 4), (nlohmann::json{{"read_hex", hex}}));
  // An address in no block of the memory image.
  EXPECT_EQ(read_memory(g.game->session(), 0x10, 4), (nlohmann::json{{"error", "Leitura nativa recusada: 3"}}));
}

TEST_F(SelfCheckTest, AlliancesOfTheFourPlayersWithTheSelection) {
  Game g;
  g.command("live-reset");
  g.command("live-step");
  const auto a = ostvar::session::alliance_state(g.game->session());
  EXPECT_EQ(a["playersRead"], 0);
  ASSERT_EQ(a["players"].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(a["players"][i]["player"], i);
    EXPECT_EQ(a["players"][i]["sympathy"].size(), 4u);
    EXPECT_TRUE(a["players"][i]["allianceMask"].is_number_unsigned());
  }
  EXPECT_EQ(a["mission"], "MONDE01.ETA");
  EXPECT_EQ(a["difficulty"], 1);
  EXPECT_EQ(a["shellMode"], 0);
  // Without a session nothing is read and the list is empty.
  Game none;
  const auto empty = ostvar::session::alliance_state(none.game->session());
  EXPECT_NE(empty["playersRead"], 0);
  EXPECT_TRUE(empty["players"].empty());
  EXPECT_EQ(ostvar::session::live_counters(none.game->session()),
            (nlohmann::json{{"shellMode", 0}, {"running", false}}));
}

TEST_F(SelfCheckTest, ProgramInputIsTakenOnlyWhileTheGameRunsAndIsDueLikeThePlayers) {
  Game g;
  g.command("live-reset");
  auto& c = g.game->session();
  const nlohmann::json click = {{"kind", "mouse"}, {"msg", 0x201}, {"x", 400}, {"y", 300}, {"wParam", 1}};
  // Paused: refused, nothing queued.
  EXPECT_FALSE(deliver_synthetic(g, click));
  EXPECT_EQ(c.pending_input(), 0u);
  g.command("live-play");
  const auto due = deliver_synthetic(g, click);
  ASSERT_TRUE(due.has_value());
  EXPECT_EQ(*due, 129u);  // the status frames + 1, at least 129
  EXPECT_EQ(c.human_events(), 1u);

  // Fields that fit no input record are refused; the game goes on.
  const nlohmann::json bad[] = {
      {{"kind", "mouse"}, {"msg", -1}},
      {{"kind", "mouse"}, {"x", 3000000000.0}},
      {{"kind", "key"}, {"vkey", 4294967296ull}},
      nlohmann::json::array(),
  };
  for (const auto& e : bad) EXPECT_FALSE(deliver_synthetic(g, e)) << e.dump();
  EXPECT_TRUE(c.running());
  EXPECT_FALSE(c.stop_reason());

  // In validation mode the program's input never reaches the session.
  c.set_validation(true);
  EXPECT_FALSE(deliver_synthetic(g, click));
  c.set_validation(false);
}

TEST_F(SelfCheckTest, InputTheBridgeRefusesStopsTheGameWithItsMessage) {
  Game g;
  g.command("live-reset");
  g.command("live-play");
  auto& c = g.game->session();
  const std::size_t before = g.deliveries.size();
  // A key with no legacy code; "kind" missing counts as a key.
  EXPECT_FALSE(deliver_synthetic(g, {{"vkey", 0}, {"down", true}}));
  EXPECT_FALSE(c.running());
  ASSERT_TRUE(c.stop_reason());
  EXPECT_EQ(*c.stop_reason(), "Entrada recusada: UnsupportedMacVirtualKey");
  g.settle();
  ASSERT_GT(g.deliveries.size(), before);
  EXPECT_EQ(g.deliveries.back().status.stop_reason, "Entrada recusada: UnsupportedMacVirtualKey");
  // Stopped, later input is refused.
  EXPECT_FALSE(deliver_synthetic(g, {{"kind", "key"}, {"vkey", 32}, {"down", true}}));
}

}  // namespace
}  // namespace self_check_test
