// Microsoft ADPCM (wave format tag 2): the 4-bit adaptive sound of the
// movies, turned into signed 16-bit samples for playback.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/expected.hpp"

namespace ov_media::adpcm {

using ov_common::Expected;
using ov_common::fail;

// Step factors by the unsigned 4-bit code, of the published codec.
inline constexpr std::array<std::int32_t, 16> kAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                                             768, 614, 512, 409, 307, 230, 230, 230};

// The seven predictor pairs every MS-ADPCM file carries (coefficient 1,
// coefficient 2 of predictor 0, 1, ...).
inline constexpr std::array<std::int32_t, 14> kStandardCoefficients = {256, 0,   512, -256, 0,    0,   192,
                                                                       64,  240, 0,   460,  -208, 392, -232};

// The step never grows past this, so that step × factor stays inside 32 bits.
inline constexpr std::int32_t kMaxDelta = 2796202;
inline constexpr std::int32_t kMinDelta = 16;

// Why a track could not be decoded (the movie reader shares it).
struct Error {
  std::string description;
  friend bool operator==(const Error&, const Error&) = default;
};

struct Format {
  int channels = 1;                        // 1 or 2
  int block_align = 0;                     // bytes a block, at least 7 × channels
  int samples_per_block = 0;               // samples a channel a block; 0 or less: as many as a block holds
  std::vector<std::int32_t> coefficients;  // pairs, predictor by predictor
};

// Bytes of a block header for `channels`.
inline constexpr int header_bytes(int channels) { return 7 * channels; }

// The samples of every block of `bytes`, channels interleaved, left first.
// Decoding stops at the first block whose header does not fit; a last block
// cut short decodes the codes it holds. Fails when a block names a predictor
// the format lacks, and for a format that could not be walked (channels
// other than 1 and 2, a block smaller than its header).
Expected<std::vector<std::int16_t>, Error> decode(std::span<const std::uint8_t> bytes, const Format& format);

}  // namespace ov_media::adpcm
