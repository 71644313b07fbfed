// Effect playback: sound events through the mapper into the mixer and a
// recording sink, from a sound folder written by the test kit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/effect_playback.hpp"
#include "audio/sound_folder.hpp"
#include "testkit/sound_folder.hpp"
#include "tones.hpp"

namespace effect_playback_test {

using namespace ov_audio;
using audio_tones::strength;
namespace fs = std::filesystem;

// A small folder: a few of the synthetic CD's sounds.
const std::vector<ov_test::SyntheticSound>& sounds() {
  // The order matters, since files are named by a sample's position within its bank: 'P' 0x100 is
  // the second P entry and so has index 1. The static list keeps the returned reference valid.
  static const std::vector<ov_test::SyntheticSound> list = {
      {'A', 0x10000, 1, 256}, {'B', 0x100, 1, 0}, {'P', 0x0, 1, 0}, {'P', 0x100, 2, 0}, {'P', 0x2300, 2, 0}};
  return list;
}

// A sound folder on disk for one test. Declare it before the playback that reads it, so that the
// files are deleted only after the playback is gone.
struct Folder {
  fs::path dir;
  Folder() {
    // The test's name is part of the path, so tests running side by side do not share a folder.
    dir = fs::temp_directory_path() / ("ov-audio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left, since its destructor never ran.
    fs::remove_all(dir);
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(ov_test::write_sound_folder(dir, dir / "manifest.json", error, sounds())) << error;
  }
  ~Folder() { fs::remove_all(dir); }
};

std::uint32_t index_of(char bank, std::uint32_t number) { return audio_tones::index_of(sounds(), bank, number); }

// Turns a list into a source that can be drained in pieces: three events read with room for two
// give 2, then 1, then 0. The position and the list are shared, so copies of the source continue
// where the last read ended.
SoundEventSource from(std::vector<SoundEvent> events) {
  auto at = std::make_shared<std::size_t>(0);
  auto all = std::make_shared<std::vector<SoundEvent>>(std::move(events));
  return [at, all](SoundEvent* out, std::uint32_t max) {
    std::uint32_t n = 0;
    while (n < max && *at < all->size()) out[n++] = (*all)[(*at)++];
    return n;
  };
}

// A request event, kind 1. The cell is the game's address for the sound, which audio_reference
// later reads back; 256 is full volume.
SoundEvent play(char bank, std::uint32_t sample, std::uint32_t cell, std::uint32_t frame, std::uint32_t loop = 0,
                std::uint32_t volume = 256) {
  return {1, frame, 2, 0x401000, static_cast<std::uint32_t>(bank), sample, cell, loop, volume, 1};
}
// An event of kind 0 that carries a frame number but no bank, sample or cell, so it asks for no
// sound.
SoundEvent marker(std::uint32_t frame) { return {0, frame, 2, 0x460220, 0, 0, 0, 0, 0, 0}; }

TEST(EffectPlayback, WithoutTheSoundDataItStaysSilent) {
  const fs::path empty = fs::temp_directory_path() / "ov-audio-empty-folder";
  // The folder itself must exist, so that what is absent is the sound data and not the directory.
  fs::create_directories(empty);
  RecordingSink sink;
  EffectPlayback playback(empty.string(), &sink);
  EXPECT_EQ(playback.availability(), "ausente");
  EXPECT_FALSE(playback.enabled());
  EXPECT_EQ(playback.mapper(), nullptr);
  // With no mapper the request is dropped and not even counted, and pumping must still be
  // harmless.
  playback.pump(from({marker(1), play('P', 0x100, 0x4A0000, 1)}));
  EXPECT_EQ(playback.requests(), 0u);
  EXPECT_EQ(playback.metrics()[0].second, "ausente");
  EXPECT_EQ(playback.metrics()[2].second, "0");
  fs::remove_all(empty);
}

TEST(EffectPlayback, RecordsEachSampleFromTheFrameItWasAskedFor) {
  Folder folder;
  RecordingSink sink;
  EffectPlayback playback(folder.dir.string(), &sink);
  ASSERT_EQ(playback.availability(), "pacote");
  // Frame 0 silent, a click in frame 1, a voice in frame 3; each frame a
  // thirtieth of a second.
  constexpr std::size_t kFrame = kSampleRate / 30;
  const std::vector<std::vector<SoundEvent>> frames = {
      {marker(0)},
      {marker(1), play('P', 0x2300, 0x4A0000, 1), marker(1)},
      {marker(2)},
      {marker(3), play('A', 0x10000, 0x4A0004, 3), marker(3)},
  };
  for (const auto& events : frames) {
    // Pump comes before mix, so a sound asked for in a frame is already heard in that frame's
    // samples.
    playback.pump(from(events));
    playback.mix(kFrame);
  }
  // Twenty more frames, 24 in all, let both quarter-second sounds run out before frame 20 is
  // measured.
  for (int i = 0; i < 20; ++i) {
    playback.pump(from({marker(4)}));
    playback.mix(kFrame);
  }
  const auto& s = sink.samples();
  ASSERT_EQ(s.size(), 24 * kFrame);
  const double click = ov_test::sound_pitch('P', index_of('P', 0x2300), 1);  // the first play takes variant 1
  const double voice = ov_test::sound_pitch('A', index_of('A', 0x10000), 0);
  EXPECT_LT(strength(s, 0, kFrame, click), 100.0);
  EXPECT_GT(strength(s, kFrame, kFrame, click), 4000.0);
  EXPECT_LT(strength(s, kFrame, kFrame, voice), 200.0);
  EXPECT_GT(strength(s, 3 * kFrame, kFrame, voice), 4000.0);
  // A quarter second later both are over, and the mapper has been told.
  EXPECT_LT(strength(s, 20 * kFrame, kFrame, click), 100.0);
  EXPECT_EQ(playback.plays_started(), 2u);
  EXPECT_EQ(playback.missing_samples(), 0u);
  // All bits set is the value of a cell that holds no sound; it shows that the end of the click
  // reached the game's side.
  EXPECT_EQ(audio_reference(playback.mapper(), 0x4A0000), 0xFFFFFFFFu);
}

TEST(EffectPlayback, ALoopingRequestSoundsUntilTheGameStopsIt) {
  Folder folder;
  RecordingSink sink;
  EffectPlayback playback(folder.dir.string(), &sink);
  constexpr std::size_t kFrame = kSampleRate / 30;
  constexpr std::uint32_t kCell = 0x4A0010;
  for (std::uint32_t frame = 0; frame < 24; ++frame) {
    std::vector<SoundEvent> events = {marker(frame)};
    if (frame == 1) events.push_back(play('B', 0x100, kCell, frame, 1));
    // The game stops the cell's sound in frame 20.
    if (frame == 20) events.push_back({2, frame, 3, 0x401000, kCell, 0, 0, 0, 0, 0});
    playback.pump(from(events));
    playback.mix(kFrame);
  }
  const auto& s = sink.samples();
  const double tone = ov_test::sound_pitch('B', index_of('B', 0x100), 0);
  // The sample lasts a quarter second (7.5 frames); looping, it still
  // sounds twelve frames later, at full strength, and not after the stop.
  EXPECT_GT(strength(s, 13 * kFrame, kFrame, tone), 0.9 * audio_tones::kFullStrength);
  EXPECT_GT(strength(s, 19 * kFrame, kFrame, tone), 0.9 * audio_tones::kFullStrength);
  EXPECT_LT(strength(s, 21 * kFrame, kFrame, tone), 100.0);
  // Looping repeats inside one voice, so it counts as a single start.
  EXPECT_EQ(playback.plays_started(), 1u);
}

TEST(EffectPlayback, MissingAndDamagedSamplesAreCountedNeverFatal) {
  Folder folder;
  // Bank P's first sample: a truncated file; its second: gone.
  { std::ofstream(folder.dir / sample_path(2, 0, 0), std::ios::binary | std::ios::trunc) << "RIFF"; }
  fs::remove(folder.dir / sample_path(2, 1, 0));
  // Both variants have to go, because a request may pick either one.
  fs::remove(folder.dir / sample_path(2, 1, 1));
  RecordingSink sink;
  EffectPlayback playback(folder.dir.string(), &sink);
  // Each request gets a cell of its own (0x4A0008 and 0x4A000C, then 0x4A0010 and 0x4A0014), so
  // none counts as a repeat on a busy cell. Two bad samples in two frames give the four misses
  // below.
  for (std::uint32_t frame = 1; frame <= 2; ++frame) {
    playback.pump(from({marker(frame), play('P', 0x0, 0x4A0000 + 8 * frame, frame),
                        play('P', 0x100, 0x4A0004 + 8 * frame, frame), marker(frame)}));
    playback.mix(100);
  }
  // Each bind of a bad file counts again: the failure is not cached.
  EXPECT_EQ(playback.missing_samples(), 4u);
  EXPECT_EQ(playback.plays_started(), 0u);
  // ASSERT stops at the first sample that is not silent, where EXPECT could report up to 200.
  for (const auto v : sink.samples()) ASSERT_EQ(v, 0);
}

TEST(EffectPlayback, BuffersWithoutADeviceFinishAtOnce) {
  Folder folder;
  EffectPlayback playback(folder.dir.string(), nullptr);
  EXPECT_EQ(playback.availability(), "sem dispositivo");
  EXPECT_TRUE(playback.enabled());
  // The request loops, so it would never end by itself; without a device even a looping buffer has
  // to be reported as finished.
  playback.pump(from({marker(1), play('P', 0x2300, 0x4A0000, 1, 1), marker(1)}));
  EXPECT_EQ(playback.plays_started(), 0u);
  // The next pump tells the mapper, whose service then frees the game cell.
  playback.pump(from({marker(2)}));
  EXPECT_EQ(audio_reference(playback.mapper(), 0x4A0000), 0xFFFFFFFFu);
}

TEST(EffectPlayback, TurnsHundredthsOfADecibelIntoGain) {
  struct Case {
    std::int32_t v;
    float gain;
  };
  // The gain is 10 to the power v / 2000, so -2000 gives 0.1. From -10000 down it is exactly 0
  // rather than 0.00001, and values above 0 are held at 1.
  for (const Case c : {Case{-10000, 0.0f}, Case{-20000, 0.0f}, Case{-9999, static_cast<float>(std::pow(10.0, -4.9995))},
                       Case{-2000, 0.1f}, Case{0, 1.0f}, Case{500, 1.0f}})
    EXPECT_FLOAT_EQ(EffectPlayback::gain_of(c.v), c.gain) << c.v;
  Folder folder;
  NullSink sink;
  EffectPlayback playback(folder.dir.string(), &sink);
  // Unlike the CD player's volume, a bad gain is not refused: finite values are clamped to 0 to 1,
  // and NAN becomes full gain.
  for (const auto& [given, kept] : std::vector<std::pair<float, float>>{
           {NAN, 1.0f}, {INFINITY, 1.0f}, {-0.5f, 0.0f}, {1.5f, 1.0f}, {0.25f, 0.25f}}) {
    playback.set_output_gain(given);
    EXPECT_EQ(playback.output_gain(), kept) << given;
  }
}

TEST(EffectPlayback, GrowsItsVoicesAndReusesAReleasedOne) {
  Folder folder;
  NullSink sink;
  EffectPlayback playback(folder.dir.string(), &sink);
  std::vector<PlannedCommand> binds;
  // Command 1 binds a handle to a voice. The last number keeps rising through the later batches
  // too.
  for (std::uint32_t h = 1; h <= 25; ++h) binds.push_back({{1, h, 0, 0, 0, 0, 0, h}, ""});
  playback.apply(binds);
  EXPECT_EQ(playback.voice_count(), 25u);
  // Voices count from 0, so the 25th handle gets voice 24.
  EXPECT_EQ(playback.voice_of(25), 24);
  const int freed = playback.voice_of(7);
  // Commands run in order within a batch: releasing handle 7 first frees its voice for handle 30.
  // The other way round, the bind would find no free voice and add one.
  playback.apply({{{6, 7, 0, 0, 0, 0, 0, 26}, ""}, {{1, 30, 0, 0, 0, 0, 0, 27}, ""}});
  EXPECT_EQ(playback.voice_of(7), -1);
  EXPECT_EQ(playback.voice_of(30), freed);
  // A volume command sets the voice's gain.
  playback.apply({{{4, 30, 0, static_cast<std::uint32_t>(-2000), 0, 0, 0, 28}, ""}});
  EXPECT_FLOAT_EQ(playback.voice_volume(static_cast<std::size_t>(freed)), 0.1f);
}

}  // namespace effect_playback_test
