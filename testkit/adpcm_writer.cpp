/*
 * Encodes 16-bit samples into ADPCM blocks and makes sine tones to feed the encoder. encode cuts
 * the samples into blocks and, for each channel, runs every predictor through code_sample, which
 * keeps in State what a decoder would know at that point. The trial with the least squared error
 * supplies the channel's header fields and codes.
 */
#include "testkit/adpcm_writer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/bytes.hpp"
#include "media/adpcm.hpp"

namespace ov_test::adpcm {
namespace {

using ov_media::adpcm::kAdaptation;
using ov_media::adpcm::kStandardCoefficients;

// c1 and c2 are the predictor's weights in 256ths, delta is the step size, s1 the latest rebuilt
// sample and s2 the one before it.
struct State {
  std::int32_t c1, c2, delta, s1, s2;
};

// Codes one sample; returns the sample the decoder will rebuild.
int code_sample(State& st, int target, unsigned& code_out) {
  // With weights 512 and -256, s1 = 1000 and s2 = 800 predict (512000 - 204800) / 256 = 1200.
  const std::int32_t prediction = (st.s1 * st.c1 + st.s2 * st.c2) / 256;
  const double ideal = static_cast<double>(target - prediction) / st.delta;
  // Four bits hold -8 to 7, so a larger jump is cut short and caught up by later samples.
  const int code = std::clamp(static_cast<int>(std::lround(ideal)), -8, 7);
  const int sample = std::clamp(prediction + code * st.delta, -32768, 32767);
  const auto u = static_cast<unsigned>(code & 0x0F);
  st.s2 = st.s1;
  // The rebuilt sample is kept, not the target, so the encoder's predictions stay in step with the
  // decoder's.
  st.s1 = sample;
  st.delta = std::clamp((st.delta * kAdaptation[u]) >> 8, ov_media::adpcm::kMinDelta, ov_media::adpcm::kMaxDelta);
  code_out = u;
  return sample;
}

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  ov_common::le::put_u16(b.data() + at, static_cast<std::uint16_t>(v));
}

}  // namespace

// Two samples sit in the header of 7 bytes per channel, and each further byte holds two codes.
// Mono with 256 bytes gives 2 + 249 * 2 = 500.
int samples_per_block(int channels, int block_align) { return 2 + (block_align - 7 * channels) * 2 / channels; }

// Takes one or two channels, as `codes` has two slots.
std::vector<std::uint8_t> encode(std::span<const std::int16_t> samples, int channels, int block_align) {
  const int c = channels;
  const int m = samples_per_block(c, block_align);
  const std::size_t frames = samples.size() / static_cast<std::size_t>(c);
  auto at = [&](std::size_t frame, int ch) -> int {
    // Frames past the end read as 0, which pads the last block.
    return frame < frames ? samples[frame * static_cast<std::size_t>(c) + static_cast<std::size_t>(ch)] : 0;
  };
  std::vector<std::uint8_t> out;
  for (std::size_t first = 0; first < frames; first += static_cast<std::size_t>(m)) {
    const std::size_t base = out.size();
    out.resize(base + static_cast<std::size_t>(block_align), 0);
    std::vector<unsigned> codes[2];
    for (int ch = 0; ch < c; ++ch) {
      // Try every predictor and keep the one with the smallest error.
      double best_error = std::numeric_limits<double>::max();
      for (int p = 0; p < 7; ++p) {
        const std::int32_t delta = std::max(16, std::abs(at(first + 2, ch) - at(first + 1, ch)) / 4);
        State st{kStandardCoefficients[2 * static_cast<std::size_t>(p)],
                 kStandardCoefficients[2 * static_cast<std::size_t>(p) + 1], delta, at(first + 1, ch), at(first, ch)};
        std::vector<unsigned> tried;
        double error = 0;
        for (int k = 2; k < m; ++k) {
          unsigned code = 0;
          const int target = at(first + static_cast<std::size_t>(k), ch);
          const int got = code_sample(st, target, code);
          error += static_cast<double>(target - got) * (target - got);
          tried.push_back(code);
        }
        // Strictly less, so the lower predictor wins a tie.
        if (error < best_error) {
          best_error = error;
          codes[ch] = std::move(tried);
          out[base + static_cast<std::size_t>(ch)] = static_cast<std::uint8_t>(p);
          // Header fields are grouped by kind: in stereo, predictors start at 0, deltas at 2,
          // second samples at 6, first samples at 10 and codes at 14.
          put16(out, base + static_cast<std::size_t>(c + 2 * ch), delta);
          put16(out, base + static_cast<std::size_t>(3 * c + 2 * ch), at(first + 1, ch));
          put16(out, base + static_cast<std::size_t>(5 * c + 2 * ch), at(first, ch));
        }
      }
    }
    // Codes in time order, channels interleaved, two to a byte, high first.
    std::vector<unsigned> stream;
    for (int k = 0; k < m - 2; ++k) {
      for (int ch = 0; ch < c; ++ch) stream.push_back(codes[ch][static_cast<std::size_t>(k)]);
    }
    for (std::size_t i = 0; i + 1 < stream.size(); i += 2) {
      out[base + 7 * static_cast<std::size_t>(c) + i / 2] = static_cast<std::uint8_t>((stream[i] << 4) | stream[i + 1]);
    }
  }
  return out;
}

std::vector<std::int16_t> tone(int channels, int rate, int hz, int count) {
  std::vector<std::int16_t> s;
  for (int i = 0; i < count; ++i) {
    for (int ch = 0; ch < channels; ++ch) {
      // Each channel gets its own multiple of the pitch: 440 gives 440 and 880, so swapped
      // channels show.
      const double phase = 2.0 * 3.14159265358979 * hz * (ch + 1) * i / rate;
      s.push_back(static_cast<std::int16_t>(std::lround(12000.0 * std::sin(phase))));
    }
  }
  return s;
}

}  // namespace ov_test::adpcm
