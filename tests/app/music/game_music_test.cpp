// The live window's CD music: the host made over the data folder's track
// files or a raw image, the engine's music requests of a real stage's steps
// reaching the sound output with the tracks they name, the stage hooks, the
// music level and the label.
#include "Ostvar/music/game_music.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/sha256.hpp"
#include "media/cd_music.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"
#include "tests/app/support/live_fakes.hpp"

namespace game_music_test {
namespace {

using namespace ostvar::music;
namespace cd = ov_audio::cd_music;
namespace fs = std::filesystem;

// The sound output: every backend made and what it was told.
struct Output {
  struct Played {
    std::string file;
    int track = 0;  // from an image
    float volume = 1.0f;
    bool playing = false;
  };
  std::vector<Played> made;
  struct Backend : cd::Backend {
    Backend(Output& output, std::size_t at) : out(output), index(at) {}
    Output& out;
    std::size_t index;
    float v = 1.0f;
    float volume() const override { return v; }
    void set_volume(float value) override { v = out.made[index].volume = value; }
    bool play() override { return out.made[index].playing = true; }
    void stop() override { out.made[index].playing = false; }
  };
  cd::FileBackendFactory files() {
    return [this](const std::string& path) {
      made.push_back({path, 0});
      return std::make_unique<Backend>(*this, made.size() - 1);
    };
  }
  cd::BytesBackendFactory bytes() {
    return [this](int track, std::vector<std::uint8_t>) {
      made.push_back({"", track});
      return std::make_unique<Backend>(*this, made.size() - 1);
    };
  }
};

// Track files of the right sizes (all zero bytes, sparse) and their digests,
// made once: the digests are checked by hashing the whole files.
struct Tracks {
  ov_test::TempDir dir;
  ov_media::cd_music::Digests digests;
  Tracks() {
    for (const int track : {2, 3}) {
      const auto t = ov_media::cd_music::track(track);
      dir.sparse("music/TRACK0" + std::to_string(track) + ".wav", t->wav_bytes());
      ov_common::sha256::Hasher h;
      const std::vector<std::uint8_t> zeros(ov_media::cd_music::kPieceBytes);
      for (std::uint64_t left = t->wav_bytes(); left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        h.update({zeros.data(), n});
        left -= n;
      }
      digests.by_track[track] = ov_common::sha256::hex(h.finish());
    }
  }
};
Tracks& tracks() {
  static Tracks t;
  return t;
}

// The frame events the real engine handed over, recorded on their way.
std::vector<OvFrameEvent> handed;
decltype(ov_bridge::EngineTable::eventos_quadro) engine_events = nullptr;
uint32_t record_events(uint64_t world, OvFrameEvent* out, uint32_t capacity, uint32_t* count) {
  const uint32_t rc = engine_events(world, out, capacity, count);
  if (rc == 0 && out != nullptr) handed.insert(handed.end(), out, out + std::min(*count, capacity));
  return rc;
}

OvFrameEvent event(std::uint32_t kind, std::uint32_t id, std::uint32_t site, std::uint32_t track, std::uint32_t loop) {
  OvFrameEvent e{};
  e.kind = kind;
  e.id = id;
  e.site = site;
  e.registers[0] = track;
  e.registers[1] = loop;
  return e;
}

TEST(CdMusicRequests, OnlyTheMusicRequestsOfAStepArePassedOnInOrder) {
  const OvFrameEvent events[] = {
      event(1, 102, cd::kIdleMusicSite, 2, 0),        // a binding
      event(2, 102, cd::kStageMusicSite, 3, 0x1200),  // loop byte 0, higher bytes set
      event(2, 101, cd::kIdleMusicSite, 2, 0),        // another boundary
      event(2, 102, cd::kIdleMusicSite, 2, 0x105),
  };
  EXPECT_EQ(cd_music_requests(events, 4),
            (std::vector<CdMusicRequest>{{cd::kStageMusicSite, 3, 0}, {cd::kIdleMusicSite, 2, 5}}));
  EXPECT_TRUE(cd_music_requests(events, 1).empty());
}

TEST(CdMusicImage, TheEnvironmentNamesTheImageOrNone) {
  ::setenv(kCdMusicImageVariable, "/discos/ostvar.bin", 1);
  EXPECT_EQ(cd_music_image_from_environment(), std::optional<std::string>("/discos/ostvar.bin"));
  ::setenv(kCdMusicImageVariable, "", 1);
  EXPECT_FALSE(cd_music_image_from_environment());
  ::unsetenv(kCdMusicImageVariable);
  EXPECT_FALSE(cd_music_image_from_environment());
}

class GameMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.main.label = [this](const std::string& text) { labels.push_back(text); };
  }
  CdMusicSources sources(const std::string& folder) {
    return {folder, tracks().digests, output.files(), output.bytes()};
  }

  live_fakes::Loop loop;
  manual_threads::ManualQueue& queue = loop.live;
  Output output;
  std::vector<std::string> labels;
  GameMusic music{loop.session, loop.main, sources(tracks().dir.str())};
};

TEST_F(GameMusicTest, TheRequestsOfAStagesStepsStartTheTrackTheyName) {
  std::string error;
  ov_test::TempDir dir;
  auto session = synthetic_menu::open(dir, error);
  ASSERT_NE(session, nullptr) << error;
  session = synthetic_menu::open_stage(dir.path() / "cd", "MONDE03.ETA", error);
  ASSERT_NE(session, nullptr) << error;
  loop.session.adopt(session.release());
  engine_events = loop.session.bridge()->engine.eventos_quadro;
  loop.session.bridge()->engine.eventos_quadro = &record_events;
  handed.clear();

  music.configure(std::nullopt);
  ASSERT_NE(music.controller(), nullptr) << music.music_label();
  EXPECT_EQ(music.music_label(), "Música do CD · aguardando pedido do jogo.");
  music.begin_stage();
  // Each step's requests go to the main thread; the host starts the track
  // the first one names and lets the later ones of the idle site pass while
  // it plays.
  for (int frame = 0; frame < 40 && output.made.empty(); ++frame) {
    ASSERT_EQ(ov_bridge::live_advance(loop.session.bridge(), nullptr, nullptr), 0)
        << loop.session.bridge()->status.message;
    music.pump_requests();
    loop.run_all();
  }
  const auto asked = cd_music_requests(handed.data(), static_cast<std::uint32_t>(handed.size()));
  ASSERT_FALSE(asked.empty()) << "the stage asked for no music";
  ASSERT_EQ(output.made.size(), 1u);
  EXPECT_EQ(output.made[0].file, tracks().dir / ("music/TRACK0" + std::to_string(asked[0].track) + ".wav"));
  EXPECT_TRUE(output.made[0].playing);
  EXPECT_EQ(music.controller()->starts(), 1u);

  // Leaving the stage stops it; requests then start nothing.
  music.leave_stage();
  EXPECT_FALSE(output.made[0].playing);
  ASSERT_EQ(ov_bridge::live_advance(loop.session.bridge(), nullptr, nullptr), 0);
  music.pump_requests();
  loop.run_all();
  EXPECT_EQ(output.made.size(), 1u);
  EXPECT_EQ(music.metrics()["starts"], 1) << music.metrics().dump();
}

TEST_F(GameMusicTest, AStepWithoutMusicRequestsPostsNothingAndARefusedCopyShowsTheNotice) {
  std::string error;
  ov_test::TempDir dir;
  auto session = synthetic_menu::open(dir, error);
  ASSERT_NE(session, nullptr) << error;
  loop.session.adopt(session.release());
  music.configure(std::nullopt);
  ASSERT_NE(music.controller(), nullptr);
  // A step of the main menu asks for no music: nothing reaches the main thread.
  music.pump_requests();
  EXPECT_TRUE((loop.main.pending() == 0));
  // The engine refuses the copy: the host shows it.
  loop.session.bridge()->engine.eventos_quadro = [](uint64_t, OvFrameEvent*, uint32_t, uint32_t*) -> uint32_t {
    return 6;
  };
  music.pump_requests();
  ASSERT_EQ(loop.main.pending(), 1u);
  loop.run_all();
  EXPECT_EQ(music.music_label(), "Pedidos de música indisponíveis (6).");
  EXPECT_EQ(labels.back(), music.music_label());

  loop.session.replace(nullptr);
  music.pump_requests();
  EXPECT_TRUE((loop.main.pending() == 0));
}

TEST_F(GameMusicTest, MissingTrackFilesLeaveNoControllerAndTheLabelSaysWhy) {
  ov_test::TempDir empty;
  GameMusic none(loop.session, loop.main, sources(empty.str()));
  none.configure(std::nullopt);
  EXPECT_EQ(none.controller(), nullptr);
  EXPECT_EQ(none.music_label(), ov_media::cd_music::Error::missing(2).description());
  // Without a host every hook is harmless.
  none.begin_stage();
  none.leave_stage();
  none.result();
  none.close();
  none.apply_music_level({});
  EXPECT_TRUE(none.metrics().empty());
}

TEST_F(GameMusicTest, ReconfiguringDuringAStageKeepsTheStageAndTheMusicLevel) {
  music.configure(std::nullopt);
  ostvar::settings::AudioSettings audio;
  audio.music_volume = 0.5f;
  audio.music_muted = true;
  music.apply_music_level(audio);
  music.begin_stage();
  cd::Controller* first = music.controller();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->stage_active());

  // A raw image chosen by the player: the new host goes on with the stage.
  music.configure(std::string("/nenhum/disco.bin"));
  ASSERT_NE(music.controller(), nullptr);
  EXPECT_TRUE(music.controller()->stage_active());
  EXPECT_FLOAT_EQ(music.controller()->player().volume(), 0.5f);
  EXPECT_TRUE(music.controller()->player().muted());
  // The image cannot be read: the track is rejected and the label says so.
  music.controller()->request(cd::kStageMusicSite, 2, 0);
  EXPECT_TRUE(output.made.empty());
  EXPECT_EQ(music.controller()->rejected_tracks(), std::set<int>{2});
  EXPECT_EQ(music.music_label(), music.controller()->notice());
  EXPECT_NE(music.music_label(), "Música do CD · aguardando pedido do jogo.");

  // Results and closing: the stage is over, a closed player takes no level.
  music.result();
  EXPECT_FALSE(music.controller()->stage_active());
  music.close();
  EXPECT_EQ(music.controller()->player().state().kind, cd::StateKind::closed);
  audio.music_volume = 1.0f;
  music.apply_music_level(audio);
  EXPECT_FLOAT_EQ(music.controller()->player().volume(), 0.5f);
}

TEST_F(GameMusicTest, AnEndedLiveWindowDropsTheRequestsStillOnTheirWay) {
  std::string error;
  ov_test::TempDir dir;
  auto session = synthetic_menu::open(dir, error);
  ASSERT_NE(session, nullptr);
  session = synthetic_menu::open_stage(dir.path() / "cd", "MONDE03.ETA", error);
  ASSERT_NE(session, nullptr) << error;
  {
    GameMusic gone(loop.session, loop.main, sources(tracks().dir.str()));
    loop.session.adopt(session.release());
    gone.configure(std::nullopt);
    gone.begin_stage();
    for (int frame = 0; frame < 40 && (loop.main.pending() == 0); ++frame) {
      ASSERT_EQ(ov_bridge::live_advance(loop.session.bridge(), nullptr, nullptr), 0);
      gone.pump_requests();
    }
    ASSERT_FALSE((loop.main.pending() == 0));
  }
  loop.run_all();
  EXPECT_TRUE(output.made.empty());
}

}  // namespace
}  // namespace game_music_test
