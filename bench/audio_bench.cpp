// Effects mixing speed: one second of a busy stage's sounds (30 frames, each
// with the sound requests of a battle in view: fire, hits, cries and steps
// at full volume) through the sound mapper and the mixer into a null sink.
// The cost of a second of sound is the share of one core the effects take.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/effect_playback.hpp"
#include "audio/sound_folder.hpp"
#include "testkit/sound_folder.hpp"

namespace {

constexpr std::uint32_t kFramesPerSecond = 30;
constexpr std::uint32_t kRequestsPerFrame = 7;

// The busy stage's most asked samples.
constexpr std::uint32_t kBusySamples[] = {0x2300,  0x12300, 0x100,    0x80100,  0x82300,  0x22300,
                                          0x10100, 0x20100, 0x160100, 0x170100, 0x180100, 0x140100};

void BM_MixOneSecondOfABusyStage(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "ov-audio-bench";
  std::filesystem::remove_all(dir);
  std::string error;
  if (!ov_test::write_sound_folder(dir, {}, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ov_audio::NullSink sink;
  ov_audio::EffectPlayback playback(dir.string(), &sink);
  std::uint32_t frame = 0;
  std::uint32_t next = 0;
  std::vector<ov_audio::SoundEvent> events;
  for (auto _ : state) {
    for (std::uint32_t f = 0; f < kFramesPerSecond; ++f, ++frame) {
      events.clear();
      events.push_back({0, frame, 2, 0x460220, 0, 0, 0, 0, 0, 0});
      for (std::uint32_t r = 0; r < kRequestsPerFrame; ++r, ++next) {
        const std::uint32_t sample = kBusySamples[next % std::size(kBusySamples)];
        events.push_back({1, frame, 2, 0x401000, 'P', sample, 0x4A0000 + 4 * (next % 48), 0, 256, 1});
      }
      events.push_back({0, frame, 2, 0x460220, 0, 0, 0, 0, 0, 0});
      std::size_t at = 0;
      playback.pump([&](ov_audio::SoundEvent* out, std::uint32_t max) {
        std::uint32_t n = 0;
        while (n < max && at < events.size()) out[n++] = events[at++];
        return n;
      });
      playback.mix(ov_audio::kSampleRate / kFramesPerSecond);
    }
  }
  state.counters["plays_started"] = static_cast<double>(playback.plays_started());
  state.counters["missing"] = static_cast<double>(playback.missing_samples());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MixOneSecondOfABusyStage)->Unit(benchmark::kMicrosecond);

}  // namespace
