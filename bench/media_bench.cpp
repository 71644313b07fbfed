// Movie decoding speed: one 640 × 480 Cinepak frame (key and inter), and one
// second of stereo MS-ADPCM sound at 22,050 Hz.
#include <benchmark/benchmark.h>

#include "media/adpcm.hpp"
#include "media/cinepak.hpp"
#include "testkit/adpcm_writer.hpp"
#include "testkit/cinepak_writer.hpp"

namespace {

// Encoding and decoder creation stay outside the loop, so only decoding is timed, with one decoder
// taking the same frame on every pass.
void BM_CinepakKeyFrame640x480(benchmark::State& state) {
  const auto frame = ov_test::cinepak::encode(ov_test::cinepak::busy_key_frame(640, 480, 4));
  auto decoder = ov_media::cinepak::Decoder::create(640, 480);
  for (auto _ : state) {
    const auto status = decoder->decode(frame);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(decoder->pixels().data());
  }
  // The rate counts compressed input bytes, not the 307,200 pixels of the picture.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frame.size()));
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_CinepakKeyFrame640x480);

void BM_CinepakInterFrame640x480(benchmark::State& state) {
  // An inter frame builds on the picture and codebooks the decoder already holds, so a key frame
  // has to be decoded before the loop.
  auto decoder = ov_media::cinepak::Decoder::create(640, 480);
  (void)decoder->decode(ov_test::cinepak::encode(ov_test::cinepak::busy_key_frame(640, 480, 4)));
  const auto frame = ov_test::cinepak::encode(ov_test::cinepak::busy_inter_frame(640, 480, 4));
  for (auto _ : state) {
    const auto status = decoder->decode(frame);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(decoder->pixels().data());
  }
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_CinepakInterFrame640x480);

void BM_AdpcmStereoOneSecond(benchmark::State& state) {
  constexpr int kRate = 22050;
  // A stereo MS-ADPCM block starts with 14 header bytes; the other 2,034 each hold one nibble per
  // channel, which with the header's two samples makes 2,036 per channel.
  constexpr int kBlockAlign = 2048;
  const auto track = ov_test::adpcm::encode(ov_test::adpcm::tone(2, kRate, 440, kRate), 2, kBlockAlign);
  // Channel count and block size must equal those given to the encoder, or the block boundaries
  // would fall in the wrong places.
  const ov_media::adpcm::Format format{
      2,
      kBlockAlign,
      ov_test::adpcm::samples_per_block(2, kBlockAlign),
      {ov_media::adpcm::kStandardCoefficients.begin(), ov_media::adpcm::kStandardCoefficients.end()}};
  for (auto _ : state) {
    auto samples = ov_media::adpcm::decode(track, format);
    benchmark::DoNotOptimize(samples);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(track.size()));
}
BENCHMARK(BM_AdpcmStereoOneSecond);

}  // namespace
