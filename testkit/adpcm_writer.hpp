// A small MS-ADPCM encoder for test movies' sound: each block picks the
// standard predictor that follows the samples best and codes every sample
// as the decoder will rebuild it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ov_test::adpcm {

// Encodes interleaved samples of `channels` (1 or 2) into whole blocks of
// `block_align` bytes with the standard predictors; the last block is padded
// with silence.
std::vector<std::uint8_t> encode(std::span<const std::int16_t> samples, int channels, int block_align);

// Samples a channel in a whole block of `block_align` bytes.
int samples_per_block(int channels, int block_align);

// `count` samples a channel of a tone at `hz` over `rate` samples a second
// (the right channel an octave up), interleaved.
std::vector<std::int16_t> tone(int channels, int rate, int hz, int count);

}  // namespace ov_test::adpcm
