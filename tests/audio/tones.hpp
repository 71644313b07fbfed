// Reading a recording back: how strongly a pitch sounds in a stretch of it,
// and which tone the test kit's sound folder gives a sample.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/sound_folder.hpp"
#include "testkit/sound_folder.hpp"

namespace audio_tones {

// The strength of a pitch in `count` samples from `from` (one bin of a
// Fourier sum): half the amplitude of a tone of that pitch filling them.
inline double strength(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count, double pitch) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < count && from + i < s.size(); ++i) {
    const double t = static_cast<double>(i) / ov_audio::kSampleRate;
    re += s[from + i] * std::cos(2 * std::numbers::pi * pitch * t);
    im += s[from + i] * std::sin(2 * std::numbers::pi * pitch * t);
  }
  return std::sqrt(re * re + im * im) / static_cast<double>(count);
}

// The strength of a test kit tone played at full volume: its samples are at
// half of full scale.
inline constexpr double kFullStrength = 16384.0 / 2;

// The index of a sample's entry in its bank of a folder of `sounds`.
inline std::uint32_t index_of(const std::vector<ov_test::SyntheticSound>& sounds, char bank, std::uint32_t number) {
  std::uint32_t i = 0;
  for (const auto& s : sounds) {
    if (s.bank != bank) continue;
    if (s.number == number) return i;
    ++i;
  }
  return 0xFFFFFFFF;
}

}  // namespace audio_tones
