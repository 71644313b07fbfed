// The CD music player's state machine and the controller that answers the game's
// music requests, over a backend that records what it is told.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/cd_music_controller.hpp"
#include "audio/cd_music_player.hpp"

namespace cd_music_test {

using namespace ov_audio::cd_music;
using ov_common::fail;

// These tests drive a Player, and later a Controller on top of it, through fake backends that only
// log calls. Rig's factory makes a backend for each track it agrees to prepare and keeps a pointer
// to it, so a test can end a playback by hand with finish(). The player's answer then shows in
// three places that the tests compare: the shared call log, the list of events, and the player's
// state. Anything that steers the factory has to be set before the play command that it should
// affect.
struct Log {
  std::vector<std::string> calls;
};

class FakeBackend final : public Backend {
 public:
  FakeBackend(Log& log, int track, bool refuses) : log_(log), track_(track), refuses_(refuses) {}
  float volume() const override { return volume_; }
  void set_volume(float v) override { volume_ = v; }
  bool play() override {
    // Logged before the refusal is returned, so a refused start leaves a "play" entry as well.
    log_.calls.push_back("play " + std::to_string(track_));
    return !refuses_;
  }
  void stop() override { log_.calls.push_back("stop " + std::to_string(track_)); }
  // Plays the device's part in reporting that a stream is over; no fake playback ends until a test
  // calls this.
  void finish(Completion how) {
    if (on_completion) on_completion(how);
  }

 private:
  Log& log_;
  int track_;
  bool refuses_;
  // A negative start value, which the volume command would refuse, so a volume that was never
  // passed on cannot look like a real one.
  float volume_ = -1.0f;
};

// A player whose tracks are prepared by the test: a missing track fails as a
// missing file, a refusing one starts and is refused.
struct Rig {
  // The log and the events are declared before the player, so they are destroyed after it:
  // backends hold a reference to the log and the event callback writes into this Rig.
  Log log;
  // These pointers do not own anything. An entry can be used only while the player side keeps that
  // backend alive.
  std::vector<FakeBackend*> made;
  std::vector<Event> events;
  // Zero is a track the factory never prepares, so the defaults of `missing` and `refusing` select
  // no track.
  int missing = 0;
  int refusing = 0;
  std::unique_ptr<Player> player;

  Rig() {
    // The lambda captures `this`, so a Rig has to stay where it was built.
    player = std::make_unique<Player>([this](int track) -> ov_common::Expected<std::unique_ptr<Backend>, Error> {
      if (track != 2 && track != 3) return fail(Error::unsupported(track));
      if (track == missing) return fail(Error::missing(track));
      // The refusal is fixed when the backend is made; changing `refusing` later does not alter a
      // backend that exists already.
      auto b = std::make_unique<FakeBackend>(log, track, track == refusing);
      // The raw pointer is taken first, because `b` is empty once it has been moved into the
      // result.
      made.push_back(b.get());
      return std::unique_ptr<Backend>(std::move(b));
    });
    player->on_event = [this](const Event& e) { events.push_back(e); };
  }
};

TEST(CdMusicPlayer, PlaysReplacesAndStopsUnderItsStateMachine) {
  Rig rig;
  ASSERT_TRUE(rig.player->execute(Command::play(3)));
  EXPECT_EQ(rig.player->state(), (State{StateKind::playing, 3}));
  // Another track stops the first without a finished event.
  ASSERT_TRUE(rig.player->execute(Command::play(2)));
  // "stop 3" has to come before "play 2", so that two tracks never sound together.
  EXPECT_EQ(rig.log.calls, (std::vector<std::string>{"play 3", "stop 3", "play 2"}));
  EXPECT_EQ(rig.events, (std::vector<Event>{{EventKind::started, 3}, {EventKind::started, 2}}));
  // The old stream's completion is dropped.
  rig.made[0]->finish(Completion::ended);
  // Still the two started events: a late completion from track 3 must not end track 2, which is
  // playing now.
  EXPECT_EQ(rig.events.size(), 2u);
  rig.made[1]->finish(Completion::ended);
  EXPECT_EQ(rig.events.back(), (Event{EventKind::finished, 2}));
  EXPECT_EQ(rig.player->state(), (State{StateKind::idle, 0}));
  // Stop while idle still tells.
  ASSERT_TRUE(rig.player->execute(Command::stop()));
  EXPECT_EQ(rig.events.back(), (Event{EventKind::stopped}));
}

TEST(CdMusicPlayer, AMissingTrackLeavesThePlayingOneAlone) {
  Rig rig;
  rig.missing = 3;
  ASSERT_TRUE(rig.player->execute(Command::play(2)));
  // Preparing track 3 fails before the running track is touched. A player that stopped the old
  // track first would fail the state check below.
  const auto failed = rig.player->execute(Command::play(3));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), Error::missing(3));
  EXPECT_EQ(rig.player->state(), (State{StateKind::playing, 2}));
  // A track the device refuses ends idle with playbackFailed.
  rig.refusing = 3;
  // With `missing` still at 3 the factory would fail first, and no backend would exist to refuse
  // the start.
  rig.missing = 0;
  // Preparation succeeds here and only play() returns false. By then track 2 has been given up, so
  // the player ends idle and does not go back to it.
  const auto refused = rig.player->execute(Command::play(3));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), Error::playback(3));
  EXPECT_EQ(rig.player->state(), (State{StateKind::idle, 0}));
  // A playback that ends badly is a failed event.
  ASSERT_TRUE(rig.player->execute(Command::play(2)));
  rig.made.back()->finish(Completion::failed);
  // The event's own track is 0; the track that failed is carried in its error.
  EXPECT_EQ(rig.events.back(), (Event{EventKind::failed, 0, Error::playback(2)}));
}

TEST(CdMusicPlayer, VolumeAndMuteReachTheBackend) {
  Rig rig;
  ASSERT_TRUE(rig.player->execute(Command::play(2)));
  ASSERT_TRUE(rig.player->execute(Command::set_muted(true)));
  // A volume set while muted is remembered but not passed on: the backend stays at 0 while the
  // player reports 0.5, and unmuting then applies that 0.5.
  ASSERT_TRUE(rig.player->execute(Command::set_volume(0.5f)));
  EXPECT_EQ(rig.made[0]->volume(), 0.0f);
  EXPECT_EQ(rig.player->volume(), 0.5f);
  ASSERT_TRUE(rig.player->execute(Command::set_muted(false)));
  EXPECT_EQ(rig.made[0]->volume(), 0.5f);
  // NAN needs its own case because it is neither below 0 nor above 1, so a check made of those two
  // comparisons would let it through.
  for (const float bad : {1.5f, -0.1f, NAN}) {
    const auto r = rig.player->execute(Command::set_volume(bad));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::volume());
  }
  EXPECT_EQ(rig.player->volume(), 0.5f);
}

TEST(CdMusicPlayer, ClosesOnceAndRefusesAfterwards) {
  Rig rig;
  ASSERT_TRUE(rig.player->execute(Command::play(2)));
  ASSERT_TRUE(rig.player->execute(Command::close()));
  EXPECT_EQ(rig.events.back(), (Event{EventKind::closed}));
  ASSERT_TRUE(rig.player->execute(Command::close()));
  // One started and one closed event: closing gives no separate stopped event, and the second
  // close succeeds without telling anything.
  EXPECT_EQ(rig.events.size(), 2u);
  const auto r = rig.player->execute(Command::set_volume(0.5f));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), Error::player_closed());
}

TEST(CdMusicPlayer, FromFilesChecksVolumeAndTracks) {
  // No backend ever comes from this factory, so the cases below rest on from_files' own checks of
  // the volume and the track numbers.
  const auto factory = [](const std::string&) -> std::unique_ptr<Backend> { return nullptr; };
  struct Case {
    std::map<int, std::string> files;
    float volume;
    std::optional<Error> error;
  };
  // Negative zero compares equal to 0 and is accepted. Tracks are held in a map, so they come in
  // ascending order: with files for 1 and 7 the error names 1.
  const std::vector<Case> cases = {
      {{}, 1.5f, Error::volume()},
      {{}, -0.1f, Error::volume()},
      {{}, NAN, Error::volume()},
      {{}, -0.0f, std::nullopt},
      {{{2, "a"}, {3, "b"}, {7, "c"}}, 1.0f, Error::unsupported(7)},
      {{{1, "a"}, {7, "c"}}, 1.0f, Error::unsupported(1)},
  };
  for (const Case& c : cases) {
    auto made = Player::from_files(c.files, {}, factory, c.volume);
    if (c.error) {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error(), *c.error);
    } else {
      EXPECT_TRUE(made);
    }
  }
  // A track file that is not there fails as missing, with the track.
  auto player = Player::from_files({{2, "/nonexistent/TRACK02.wav"}}, {}, factory);
  ASSERT_TRUE(player);
  const auto r = (*player)->execute(Command::play(2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().track, 2);
}

TEST(CdMusicController, StartsTheGamesTracksOnlyWhileAStageIsPlayed) {
  Rig rig;
  Controller host(*rig.player);
  int changes = 0;
  host.on_change = [&] { ++changes; };
  // A request made before a stage begins is dropped without being counted, which is why the total
  // below is 3 and not 4.
  host.request(kStageMusicSite, 2, 0);
  EXPECT_EQ(host.requests(), 0u);
  EXPECT_EQ(host.notice(), "Música do CD · aguardando pedido do jogo.");
  host.begin_stage();
  EXPECT_EQ(host.notice(), "Música do CD parada.");
  host.request(kStageMusicSite, 2, 0);
  EXPECT_EQ(host.notice(), "Música do CD · faixa 2");
  // The second site does not interrupt a playing track; the first does.
  host.request(kIdleMusicSite, 3, 0);
  EXPECT_EQ(host.suppressed(), 1u);
  EXPECT_EQ(rig.player->state(), (State{StateKind::playing, 2}));
  host.request(kStageMusicSite, 3, 0);
  EXPECT_EQ(rig.player->state(), (State{StateKind::playing, 3}));
  EXPECT_EQ(host.starts(), 2u);
  rig.made.back()->finish(Completion::ended);
  EXPECT_EQ(host.finishes(), 1u);
  EXPECT_EQ(host.notice(), "Música do CD encerrada.");
  // The suppressed request counts as a request but not as a start: three requests, two starts, one
  // suppressed.
  EXPECT_EQ(host.requests(), 3u);
  EXPECT_GT(changes, 0);
  const auto metrics = host.metrics();
  ASSERT_EQ(metrics.size(), 14u);
  // The metrics are a list read by position, so reordering them breaks this check. The track is
  // back to 0 because playback has finished.
  EXPECT_EQ(metrics[6], (std::pair<std::string, std::string>{"track", "0"}));
}

TEST(CdMusicController, RejectsAMissingTrackForTheRestOfTheStage) {
  Rig rig;
  rig.missing = 3;
  Controller host(*rig.player);
  host.begin_stage();
  host.request(kStageMusicSite, 3, 0);
  EXPECT_EQ(host.failures(), 1u);
  EXPECT_EQ(host.notice(), Error::missing(3).description());
  EXPECT_EQ(host.rejected_tracks(), (std::set<int>{3}));
  // Track 3 is rejected by now, so this request is counted but not tried again: requests rise to 2
  // while failures stay at 1.
  host.request(kStageMusicSite, 3, 0);
  EXPECT_EQ(host.requests(), 2u);
  EXPECT_EQ(host.failures(), 1u);
  // A track that starts and then fails is rejected too, with one failure.
  host.request(kStageMusicSite, 2, 0);
  rig.made.back()->finish(Completion::failed);
  EXPECT_EQ(host.failures(), 2u);
  EXPECT_EQ(host.rejected_tracks(), (std::set<int>{2, 3}));
  // A new stage forgets the rejections, which gives each track another chance.
  host.begin_stage();
  EXPECT_TRUE(host.rejected_tracks().empty());
}

TEST(CdMusicController, TakesAnOddRequestAsABrokenChannel) {
  Rig rig;
  Controller host(*rig.player);
  host.begin_stage();
  // The last argument is 0 in every accepted request; a 1 there turns automatic music off, and the
  // valid request that follows starts nothing.
  host.request(kStageMusicSite, 2, 1);
  EXPECT_EQ(host.notice(), "Pedidos de música indisponíveis (-1).");
  EXPECT_FALSE(host.automatic());
  host.request(kStageMusicSite, 2, 0);
  EXPECT_EQ(rig.player->state().kind, StateKind::idle);
  // A repeated code is not counted again. The odd request already counted -1, so the total stays
  // 1; 5 makes it 2 however often it comes, and 6 makes it 3.
  host.transport_failed(-1);
  EXPECT_EQ(host.failures(), 1u);
  host.transport_failed(5);
  host.transport_failed(5);
  EXPECT_EQ(host.failures(), 2u);
  host.transport_failed(6);
  EXPECT_EQ(host.failures(), 3u);
}

TEST(CdMusicController, AuditionsAndMutesThroughThePlayer) {
  Rig rig;
  Controller host(*rig.player);
  host.audition(3);
  EXPECT_EQ(host.notice(), "Inicie uma fase no modo Jogar para ouvir o CD.");
  host.begin_stage();
  host.audition(3);
  EXPECT_EQ(rig.player->state(), (State{StateKind::playing, 3}));
  // Stopping by hand also turns off the game's requests, so the next one leaves the player idle
  // although the stage is still active.
  host.stop_automatic();
  EXPECT_EQ(host.notice(), "Música do CD parada.");
  host.request(kStageMusicSite, 2, 0);
  EXPECT_EQ(rig.player->state().kind, StateKind::idle);
  host.close();
  host.mute(true);
  EXPECT_EQ(host.notice(), "O reprodutor de música do CD foi encerrado.");
  // Closing is final: a later stage can no longer become active.
  host.begin_stage();
  EXPECT_FALSE(host.stage_active());
}

}  // namespace cd_music_test
