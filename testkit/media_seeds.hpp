// Inputs of the movie fuzz targets: how the Cinepak and MS-ADPCM targets
// read their input, and the seed files of the AVI, Cinepak and MS-ADPCM
// targets, made by the movie writers of this kit.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "media/adpcm.hpp"

namespace ov_test::media_fuzz {

using Bytes = std::vector<std::uint8_t>;

// Cinepak target: width 4 × (1 + byte 0 mod 64), height 1 + (u16 at 1 mod
// 256), then frames, each a u16 length and its bytes (a last length past
// the end takes what remains).
struct CinepakInput {
  int width = 4;
  int height = 1;
  std::vector<std::span<const std::uint8_t>> frames;
};
CinepakInput read_cinepak_input(std::span<const std::uint8_t> input);
Bytes cinepak_input(int width, int height, const std::vector<Bytes>& frames);

// MS-ADPCM target: channels 1 + (byte 0 & 1), block align u16 at 1,
// samples a block s16 at 3, pairs byte 5 mod 8, the pairs as s16, then the
// track. Nothing when the input is shorter than its format.
struct AdpcmInput {
  ov_media::adpcm::Format format;
  std::span<const std::uint8_t> track;
};
bool read_adpcm_input(std::span<const std::uint8_t> input, AdpcmInput& out);
Bytes adpcm_input(const ov_media::adpcm::Format& format, const Bytes& track);

// Seeds of "avi_reader_fuzz", "cinepak_fuzz" and "adpcm_fuzz": name → bytes.
std::map<std::string, Bytes> seeds(const std::string& target);

}  // namespace ov_test::media_fuzz
