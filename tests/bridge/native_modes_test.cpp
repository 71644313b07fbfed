// Saves and loads in each execution mode of a native session over the engine
// library: play saves between frames and a loaded game goes on to the
// frames of the unsaved run; neither has no play picture to save with, yet
// loads a game saved in play, which then plays; validation refuses both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bridge/saved_games.hpp"
#include "common/sha256.hpp"
#include "native_proofs.hpp"
#include "support/temp_dir.hpp"
#include "testkit/synthetic_cd.hpp"

namespace native_modes_test {

using ov_bridge::u32;
using ov_bridge::u8;
using Session = std::unique_ptr<ov_bridge::LiveSession, void (*)(ov_bridge::LiveSession*)>;

constexpr u32 kPlay = 0, kValidation = 1, kNeither = 2;
constexpr u32 kRecorded = 128;  // the smallest proof set
constexpr u32 kSavedAt = 6;     // frames played before the save
constexpr u32 kAfter = 8;       // frames compared after it

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one frame leaves: the world's memory and the surface, as digests.
struct Frame {
  std::string world;
  std::string surface;
  u32 counter = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

class NativeModesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ov_test::TempDir();
    std::string error;
    ok_ = native_proofs::recorded_directory(dir_->path(), dir_->path() / "native", kRecorded, error);
    error_ = new std::string(error);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete error_;
  }
  void SetUp() override { ASSERT_TRUE(ok_) << *error_; }

  static Session create(u32 mode) {
    char text[512] = "";
    Session s(ov_bridge::live_create_with(native_proofs::library_with_version_stand_ins(),
                                          (dir_->path() / "native").c_str(), text, sizeof text),
              &ov_bridge::live_free);
    EXPECT_NE(s, nullptr) << text;
    if (s != nullptr) {
      EXPECT_EQ(ov_bridge::live_validation(s.get(), mode), 0) << s->status.message;
    }
    return s;
  }

  // Advances once and tells what the frame left.
  static Frame advance(ov_bridge::LiveSession* s) {
    EXPECT_EQ(ov_bridge::live_advance(s, nullptr, nullptr), 0) << s->status.message;
    Frame f;
    u32 needed = 0;
    std::vector<u8> projection;
    if (ov_projetar_tudo(s->world, nullptr, 0, &needed) == OV_ERRO_BUFFER_PEQUENO) {
      projection.resize(needed);
      if (ov_projetar_tudo(s->world, projection.data(), needed, &needed) == OV_OK)
        f.world = ov_common::sha256::hex_of(projection);
    }
    f.surface = ov_common::sha256::hex_of({ov_bridge::live_pixels(s), ov_bridge::kSurfaceBytes});
    f.counter = s->status.counter;
    return f;
  }

  static std::string saved_game(const char* name) { return (dir_->path() / name).string(); }

  static inline ov_test::TempDir* dir_ = nullptr;
  static inline std::string* error_ = nullptr;
  static inline bool ok_ = false;
};

// ovtool live --native installs the manifests the native directory carries,
// as --stage does: its renderer is made and its frames play.
TEST_F(NativeModesTest, OvtoolLiveOnTheNativeDirectoryInstallsItsManifests) {
  const std::string out = (dir_->path() / "live.out").string();
  const std::string command = std::string("'") + OV_OVTOOL + "' live '" + (dir_->path() / "native").string() +
                              "' --native --frames 2 >'" + out + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << read_text(out);
  EXPECT_NE(read_text(out).find("frame 2 sha256"), std::string::npos) << read_text(out);
}

TEST_F(NativeModesTest, PlaySavesBetweenFramesAndTheLoadedGameGoesOnToTheSameFrames) {
  auto s = create(kPlay);
  ASSERT_NE(s, nullptr);
  for (u32 f = 0; f <= kSavedAt; ++f) advance(s.get());
  const std::string game = saved_game("play.ovs");
  ASSERT_EQ(ov_bridge::live_save(s.get(), game.c_str()), 0) << s->error.data();
  std::vector<Frame> unsaved;
  for (u32 f = 0; f < kAfter; ++f) unsaved.push_back(advance(s.get()));

  auto loaded = create(kPlay);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(ov_bridge::live_load(loaded.get(), game.c_str()), 0) << loaded->error.data();
  EXPECT_EQ(loaded->status.frames, kSavedAt);
  for (u32 f = 0; f < kAfter; ++f) EXPECT_EQ(advance(loaded.get()), unsaved[f]) << "frame " << kSavedAt + 1 + f;
}

TEST_F(NativeModesTest, NeitherHasNoPlayPictureToSaveButLoadsAGameSavedInPlay) {
  auto played = create(kPlay);
  ASSERT_NE(played, nullptr);
  for (u32 f = 0; f <= kSavedAt; ++f) advance(played.get());
  const std::string game = saved_game("neither.ovs");
  ASSERT_EQ(ov_bridge::live_save(played.get(), game.c_str()), 0) << played->error.data();
  std::vector<Frame> unsaved;
  for (u32 f = 0; f < kAfter; ++f) unsaved.push_back(advance(played.get()));

  auto s = create(kNeither);
  ASSERT_NE(s, nullptr);
  for (u32 f = 0; f <= kSavedAt; ++f) advance(s.get());
  const std::string refused = saved_game("never.ovs");
  EXPECT_EQ(ov_bridge::live_save(s.get(), refused.c_str()), 16);
  EXPECT_STREQ(s->error.data(), "A apresentação histórica é somente para validação. Salve uma partida no modo Jogar.");
  EXPECT_FALSE(std::filesystem::exists(refused));
  // The game goes on, and a game saved in play loads into it and plays.
  advance(s.get());
  ASSERT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 0) << s->error.data();
  EXPECT_EQ(s->play, 1u);
  for (u32 f = 0; f < kAfter; ++f) EXPECT_EQ(advance(s.get()), unsaved[f]) << "frame " << kSavedAt + 1 + f;
}

TEST_F(NativeModesTest, ValidationRefusesSavesAndLoadsAndGoesOnProving) {
  auto played = create(kPlay);
  ASSERT_NE(played, nullptr);
  for (u32 f = 0; f <= kSavedAt; ++f) advance(played.get());
  const std::string game = saved_game("validation.ovs");
  ASSERT_EQ(ov_bridge::live_save(played.get(), game.c_str()), 0) << played->error.data();

  auto s = create(kValidation);
  ASSERT_NE(s, nullptr);
  for (u32 f = 0; f <= kSavedAt; ++f) advance(s.get());
  const std::string refused = saved_game("unproved.ovs");
  EXPECT_EQ(ov_bridge::live_save(s.get(), refused.c_str()), 16);
  EXPECT_STREQ(s->error.data(), "Salve durante o jogo, entre quadros completos e antes de uma parada do motor.");
  EXPECT_FALSE(std::filesystem::exists(refused));
  EXPECT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 16);
  EXPECT_STREQ(s->error.data(), "Carregue partidas no modo Jogar.");
  // The session keeps its world and its proofs hold on.
  advance(s.get());
  ov_bridge::LiveStatus st{};
  ov_bridge::live_status(s.get(), &st);
  EXPECT_EQ(st.frames, kSavedAt + 1);
  EXPECT_EQ(st.surfaces_equal, kSavedAt + 1);
  EXPECT_EQ(st.stopped, 0u);
}

}  // namespace native_modes_test
