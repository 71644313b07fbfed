// A live session's sound effects recorded as `ovtool live --audio-out`
// records them: stages of the synthetic CD played over the engine library
// with clicks queued as the game view queues them, the session's captured
// sound requests through the sound mapper and the mixer into a recording.
// Each sample is found from the end of the frame its request was made in, at
// the volume the request logic gives it, and ends where the logic ends it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "native_proofs.hpp"
#include "ovtool_support/input_script.hpp"
#include "ovtool_support/live_audio.hpp"
#include "script_queue.hpp"
#include "support/temp_dir.hpp"
#include "testkit/sound_folder.hpp"
#include "testkit/synthetic_cd.hpp"
#include "tones.hpp"

namespace live_recording_test {

using audio_tones::kFullStrength;
using audio_tones::strength;

constexpr std::size_t kFrame = ov_audio::kSampleRate / ovtool::kLiveFramesPerSecond;

struct Free {
  void operator()(ov_bridge::LiveSession* s) const { ov_bridge::live_free(s); }
};

struct Played {
  std::vector<std::tuple<std::uint32_t, char, std::uint32_t>> requests;  // frame, bank, sample
  std::vector<std::int16_t> samples;
  std::uint64_t missing = 0;
};

// Plays `frames` frames of a stage of the synthetic CD (with its sound
// folder) with the script's events, recording its sound effects.
Played play(const char* stage, const std::string& script_text, std::uint32_t frames) {
  Played out;
  ov_test::TempDir dir;
  const auto cd = dir.path() / "cd";
  std::string error;
  std::unique_ptr<ov_bridge::LiveSession, Free> s(native_proofs::mission_session(cd, stage, error));
  EXPECT_NE(s, nullptr) << error;
  EXPECT_TRUE(ov_test::write_sound_folder(cd / ov_test::kSoundFolder, cd / "manifests/sound-folder.json", error))
      << error;
  if (s == nullptr) return out;
  ovtool::LiveRecording recording(cd.string());
  EXPECT_EQ(recording.unavailable(), "");
  const auto script = ovtool::parse_input_script(script_text);
  EXPECT_TRUE(script);
  EXPECT_EQ(ov_bridge::live_validation(s.get(), 0), 0);
  EXPECT_EQ(ov_bridge::live_sound_capture(s.get(), 1), 0);
  for (std::uint32_t frame = 0; frame <= frames; ++frame) {
    if (frame >= 1) {
      EXPECT_EQ(script_queue::hand_to_queue(s.get(), *script, frame), 0);
    }
    EXPECT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << frame << ": " << s->status.message;
    const auto take = [&](ov_bridge::SoundEvent* into, std::uint32_t max) {
      return ov_bridge::live_sound_events(s.get(), into, max);
    };
    recording.after_advance(take, frame, [&](const ov_bridge::SoundEvent& e) {
      if (e.kind == 1) out.requests.emplace_back(e.frame, static_cast<char>(e.eax), e.edx);
    });
  }
  out.samples = recording.samples();
  out.missing = recording.playback().missing_samples();
  EXPECT_EQ(out.samples.size(), (frames + 1) * kFrame);
  return out;
}

// A sample the script makes heard: asked for in `frame`'s game phase, it is
// heard from the end of that frame (the sound manager's service at the start
// of the next frame starts it), at `level` of a lone full-volume play, until
// `silent_from` (the end the request logic gives it).
struct Heard {
  std::uint32_t frame;
  char bank;
  std::uint32_t sample;
  double level;
  std::uint32_t silent_from;
};

double pitch_of(char bank, std::uint32_t sample) {
  // Every sample these stages ask for has one variant.
  return ov_test::sound_pitch(bank, audio_tones::index_of(ov_test::synthetic_sounds(), bank, sample), 0);
}

void expect_heard(const Played& played, const std::vector<Heard>& heard) {
  for (const Heard& h : heard) {
    const double pitch = pitch_of(h.bank, h.sample);
    const auto at = [&](std::uint32_t frame, std::uint32_t count) {
      return strength(played.samples, frame * kFrame, count * kFrame, pitch) / kFullStrength;
    };
    SCOPED_TRACE(::testing::Message() << h.bank << " 0x" << std::hex << h.sample << std::dec << " in frame "
                                      << h.frame);
    EXPECT_LT(at(h.frame - 1, 2), 0.15) << "not before the end of its frame";
    EXPECT_NEAR(at(h.frame + 1, 1), h.level, 0.1 * h.level) << "from the end of its frame, at its volume";
    ASSERT_LE((h.silent_from + 2) * kFrame, played.samples.size());
    EXPECT_LT(at(h.silent_from, 2), 0.15) << "silent from frame " << h.silent_from;
  }
}

// On MONDE07.ETA a box drag picks out two colonists and the first answers; a
// click sends them to their dwelling and it answers again, cutting its first
// answer short; a click picks out a worker, whose answer the next order cuts.
constexpr const char* kColonists = R"(capture sounds
2 move 150 150
3 left down 150 150
4 move 200 270
5 left up 200 270
8 left down 240 208
8 left up 240 208
12 left down 176 336
12 left up 176 336
14 left down 240 336
14 left up 240 336
18 left down 432 336
18 left up 432 336
)";

TEST(LiveRecording, EachAnswerSoundsFromTheFrameOfItsRequestUntilTheLogicEndsIt) {
  const Played played = play("MONDE07.ETA", kColonists, 33);
  using R = std::tuple<std::uint32_t, char, std::uint32_t>;
  // The game asks twice in frames 6, 15 and 23 (the same unit's cell each time).
  EXPECT_EQ(played.requests, (std::vector<R>{{6, 'P', 0x90800},
                                             {6, 'P', 0x90800},
                                             {11, 'P', 0x90E00},
                                             {15, 'P', 0x800},
                                             {15, 'P', 0x800},
                                             {19, 'P', 0xA00},
                                             {23, 'P', 0x90800},
                                             {23, 'P', 0x90800}}));
  // The second request of a frame on the cell adds no voice (one level); a
  // new request on a unit's cell ends its sound at once (frames 11 and 19);
  // a sample not looped ends after its quarter second (7.5 frames).
  expect_heard(played, {{6, 'P', 0x90800, 1.0, 11},
                        {11, 'P', 0x90E00, 1.0, 20},
                        {15, 'P', 0x800, 1.0, 19},
                        {19, 'P', 0xA00, 1.0, 28},
                        {23, 'P', 0x90800, 1.0, 32}});
  EXPECT_EQ(played.missing, 0u);
}

// On MONDE08.ETA a click picks out the builder, who answers; later two
// workers' steps sound at half volume beside a structure at full volume.
constexpr const char* kBuilder = R"(capture sounds
2 left down 144 144
2 left up 144 144
4 move 120 570
5 left down 120 570
5 left up 120 570
)";

TEST(LiveRecording, HalfVolumeRequestsSoundAtTheVolumeTablesLevel) {
  const Played played = play("MONDE08.ETA", kBuilder, 29);
  using R = std::tuple<std::uint32_t, char, std::uint32_t>;
  EXPECT_EQ(played.requests,
            (std::vector<R>{
                {5, 'P', 0x71600}, {5, 'P', 0x71600}, {19, 'P', 0x72500}, {19, 'B', 0x92500}, {19, 'P', 0x72500}}));
  // Volume 128 of 256 is the volume table's entry 8, -12.5 dB; the two steps
  // play on two cells, started together.
  const double half = std::pow(10.0, -1250.0 / 2000.0);
  expect_heard(played, {{5, 'P', 0x71600, 1.0, 14}, {19, 'P', 0x72500, 2 * half, 28}, {19, 'B', 0x92500, 1.0, 28}});
}

}  // namespace live_recording_test
