// The sound effects' and the CD music's output through Qt Multimedia, on a
// machine that may have no sound device (as the virtual display's has none):
// without a device both refuse to start, the effects report "sem
// dispositivo" and the game plays on; with one they play and stop.
#include <QAudioDevice>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Ostvar/platform/cd_music_output.hpp"
#include "Ostvar/platform/effects_output.hpp"
#include "audio/cd_music_player.hpp"
#include "common/file_io.hpp"
#include "media/wav.hpp"
#include "testkit/sound_folder.hpp"

namespace sound_output_test {
namespace {

using ostvar::platform::CdMusicOutput;
using ostvar::platform::SystemSink;
namespace fs = std::filesystem;

// Holds a written sound folder for one test and deletes it when the test ends. The process id in
// the name keeps test processes running side by side out of each other's files.
struct SoundFolder {
  fs::path dir = fs::temp_directory_path() / ("ov-sound-output-" + std::to_string(QCoreApplication::applicationPid()));
  SoundFolder() {
    // A failed write is recorded with its error text but does not end the test, because ASSERT
    // cannot return from a constructor.
    std::string error;
    EXPECT_TRUE(ov_test::write_sound_folder(dir, {}, error)) << error;
  }
  ~SoundFolder() { fs::remove_all(dir); }
};

// A fifth of a second of CD sound (44,100 Hz stereo) as a track's WAV file.
std::vector<std::uint8_t> short_track() {
  // 8,820 frames at 44,100 Hz last 0.2 seconds, and two channels make that 17,640 samples. The
  // tests below expect the duration "0.200" and 35,280 data bytes, so a change of length here must
  // be carried over to them.
  std::vector<std::int16_t> samples(2 * 8'820);
  // A repeating ramp from 0 to 19,800, which stays within the 16-bit range.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i % 100) * 200);
  return ov_media::wav::file(samples, 2, 44'100);
}

// Returns the first match. A missing key gives "(absent)", so a failed comparison shows that the
// key was not there rather than that its value was empty.
std::string value(const std::vector<std::pair<std::string, std::string>>& evidence, const std::string& key) {
  for (const auto& [k, v] : evidence)
    if (k == key) return v;
  return "(absent)";
}

ov_audio::SoundEvent click(std::uint32_t frame) { return {1, frame, 3, 0x440DE7, 'P', 0x800, 0x4A0000, 0, 256, 1}; }

TEST(SoundOutput, WithoutADeviceTheEffectsSayNoDeviceAndTheGameGoesOn) {
  SoundFolder folder;
  // A default-constructed QAudioDevice is null, so this test takes the path without a device even
  // on a machine that has one.
  SystemSink sink{QAudioDevice()};
  ov_audio::EffectPlayback playback(folder.dir.string(), &sink);
  EXPECT_FALSE(sink.started());
  EXPECT_EQ(playback.availability(), "sem dispositivo");
  ov_audio::SoundEvent events[] = {{0, 1, 2, 0x460220, 0, 0, 0, 0, 0, 0}, click(1)};
  // The source hands over its two events on the first call and reports zero from then on, so the
  // later pumps bring nothing new and the request count stays at two.
  bool given = false;
  for (std::uint32_t frame = 1; frame <= 3; ++frame) {
    playback.pump([&](ov_audio::SoundEvent* out, std::uint32_t) {
      if (given) return 0u;
      given = true;
      std::copy(std::begin(events), std::end(events), out);
      return 2u;
    });
  }
  ostvar::platform::EffectsFeed feed(playback, sink);
  feed.feed();
  // The sink takes none of the 100 samples and counts them as dropped. The exact count also shows
  // that the feed just before dropped nothing.
  sink.write(std::vector<float>(100, 0.5f));
  EXPECT_EQ(sink.room(), 0u);
  EXPECT_EQ(sink.written(), 0u);
  EXPECT_EQ(sink.dropped(), 100u);
  // Nothing was scheduled: the mapper heard that the click ended at once.
  EXPECT_EQ(playback.plays_started(), 0u);
  // Requests are counted even when no play starts, so both events show up here.
  EXPECT_EQ(playback.requests(), 2u);
}

TEST(SoundOutput, OnTheSystemsOutputTheEffectsPlayWhenThereIsADevice) {
  SoundFolder folder;
  // The result depends on the machine: started() says whether a device was opened, and each
  // expectation below branches on it.
  SystemSink sink;
  ov_audio::EffectPlayback playback(folder.dir.string(), &sink);
  EXPECT_EQ(playback.availability(), sink.started() ? "pacote" : "sem dispositivo");
  ov_audio::SoundEvent events[] = {
      {0, 1, 2, 0x460220, 0, 0, 0, 0, 0, 0}, click(1), {0, 2, 2, 0x460220, 0, 0, 0, 0, 0, 0}};
  playback.pump([&](ov_audio::SoundEvent* out, std::uint32_t) {
    std::copy(std::begin(events), std::end(events), out);
    return 3u;
  });
  ostvar::platform::EffectsFeed feed(playback, sink);
  // One feed is enough to start the click, since the pump has already handed it over. Only the
  // click counts as a play, not the events on either side of it.
  feed.feed();
  // A fresh output has room: the feed mixes the click into it.
  EXPECT_EQ(playback.plays_started(), sink.started() ? 1u : 0u);
  EXPECT_EQ(sink.written() > 0, sink.started());
}

TEST(SoundOutput, ReadsTheLayoutOfATracksHeaderAndRefusesOthers) {
  const auto track = short_track();
  const auto layout = ostvar::platform::track_layout(track.data(), track.size());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->channels, 2);
  EXPECT_EQ(layout->rate, 44'100u);
  // Two channels of two bytes each make 4 bytes a frame, so 35,280 bytes in all.
  EXPECT_EQ(layout->data_bytes, 4u * 8'820);
  struct Case {
    std::size_t at;
    std::uint8_t byte;
    const char* what;
  };
  // Each case spoils one byte of a good header, at its offset in the 44-byte WAV layout. The
  // numbers are little-endian, so a low byte is enough: 0 at offset 22 turns two channels into
  // none, and 8 at offset 34 turns 16 bits into 8.
  for (const Case c : {Case{0, 'X', "not RIFF"}, Case{12, 'X', "no format chunk"}, Case{20, 2, "not PCM"},
                       Case{22, 0, "no channels"}, Case{34, 8, "8-bit"}, Case{36, 'X', "no data chunk"}}) {
    // A fresh copy for each case keeps the refusal down to that one byte.
    auto bad = track;
    bad[c.at] = c.byte;
    EXPECT_FALSE(ostvar::platform::track_layout(bad.data(), bad.size())) << c.what;
  }
  // 43 bytes is one less than the header needs.
  EXPECT_FALSE(ostvar::platform::track_layout(track.data(), 43)) << "short";
}

TEST(SoundOutput, ACdTrackOnNoDeviceIsRefusedAndThePlayerStaysIdle) {
  // Opening succeeds without a device because the bytes are a valid track. The refusal comes only
  // from play(), so the evidence can be read before it.
  auto output = CdMusicOutput::open_bytes(short_track(), QAudioDevice());
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(value(output->evidence(), "duration"), "0.200");
  EXPECT_EQ(value(output->evidence(), "sampleRate"), "44100.000");
  EXPECT_EQ(value(output->evidence(), "channels"), "2");
  output->set_volume(0.5f);
  EXPECT_EQ(output->volume(), 0.5f);
  EXPECT_FALSE(output->play());
  EXPECT_EQ(value(output->evidence(), "isPlaying"), "false");
  // Stopping resets the volume and the duration, but the evidence still has its six entries.
  output->stop();
  EXPECT_EQ(output->volume(), 0.0f);
  EXPECT_EQ(value(output->evidence(), "duration"), "0");
  EXPECT_EQ(output->evidence().size(), 6u);

  // Through the player: the refusal is a failed play, and nothing plays.
  std::vector<ov_audio::cd_music::Event> events;
  // The factory ignores the track number and gives a new output on the null device, so the failure
  // has to come from the backend's play().
  ov_audio::cd_music::Player player(
      [](int) -> ov_common::Expected<std::unique_ptr<ov_audio::cd_music::Backend>, ov_audio::cd_music::Error> {
        return std::unique_ptr<ov_audio::cd_music::Backend>(CdMusicOutput::open_bytes(short_track(), QAudioDevice()));
      });
  player.on_event = [&](const ov_audio::cd_music::Event& e) { events.push_back(e); };
  const auto played = player.execute(ov_audio::cd_music::Command::play(2));
  ASSERT_FALSE(played);
  // The error carries the number of the track that was asked for.
  EXPECT_EQ(played.error(), ov_audio::cd_music::Error::playback(2));
  EXPECT_EQ(player.state().kind, ov_audio::cd_music::StateKind::idle);
  // Lets queued notifications arrive first, otherwise an empty list would prove little.
  QCoreApplication::processEvents();
  EXPECT_TRUE(events.empty());
}

TEST(SoundOutput, ATrackFileOpensPastItsHeaderAndAnythingElseIsRefused) {
  const fs::path dir =
      fs::temp_directory_path() / ("ov-cd-output-" + std::to_string(QCoreApplication::applicationPid()));
  fs::create_directories(dir);
  const auto track = short_track();
  // A failed ASSERT leaves only this lambda, and the test goes on to the openings below.
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(ov_common::file_io::write((dir / name).string(), bytes), 0);
  };
  write("TRACK02.wav", track);
  // 20 bytes end inside the header, so there is no complete layout to read.
  write("short.wav", std::vector<std::uint8_t>(track.begin(), track.begin() + 20));
  EXPECT_EQ(CdMusicOutput::open_file((dir / "absent.wav").string()), nullptr);
  EXPECT_EQ(CdMusicOutput::open_file((dir / "short.wav").string()), nullptr);
  // On the system's output: plays when there is a device, and stops quietly.
  auto output = CdMusicOutput::open_file((dir / "TRACK02.wav").string());
  ASSERT_NE(output, nullptr);
  bool completed = false;
  output->on_completion = [&](ov_audio::cd_music::Completion) { completed = true; };
  (void)output->play();
  output->stop();
  // A completion queued before the stop would be delivered here, so the flag is checked only
  // afterwards.
  QCoreApplication::processEvents();
  EXPECT_FALSE(completed) << "a stopped stream reports no end";
  // This holds with or without a device, since the stop above is final.
  EXPECT_FALSE(output->play()) << "a stopped output does not start again";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sound_output_test
