/*
 * Expands mono IMA ADPCM blocks into 16-bit little-endian PCM bytes. Each 4-bit code adds a signed
 * fraction of the current step to a running predictor and then moves the step index, so a sample
 * depends on the codes before it in its block. Predictor and index are reloaded from each block's
 * header, which keeps blocks independent.
 */
#include "media/ima_adpcm.hpp"

#include <algorithm>
#include <array>

#include "common/bytes.hpp"

namespace ov_media::ima_adpcm {

namespace le = ov_common::le;
namespace {

constexpr std::array<int, 16> kIndexStep = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::array<int, kMaxStepIndex + 1> kSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

void put_sample(std::vector<std::uint8_t>& out, int sample) {
  const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_mono16(std::span<const std::uint8_t> bytes, std::size_t block) {
  std::vector<std::uint8_t> out;
  // Tested before the block size, so a short input gives an empty result even when block is 0.
  if (bytes.size() < kBlockHeaderBytes) return out;
  if (block <= 3) return std::nullopt;
  // An upper bound: a code byte yields two samples, hence four output bytes.
  out.reserve(bytes.size() * 4 + 4);
  std::size_t offset = 0;
  std::size_t remaining = bytes.size();
  while (remaining > 3) {
    const std::uint8_t* head = bytes.data() + offset;
    if (head[2] > kMaxStepIndex) break;
    int predictor = static_cast<std::int16_t>(le::u16_at(head));
    int index = head[2];
    out.push_back(head[0]);
    out.push_back(head[1]);
    // The last block may be cut short. Both values are at least 4 here, so the loop always moves
    // on.
    const std::size_t length = std::min(block, remaining);
    for (std::size_t i = kBlockHeaderBytes; i < length; ++i) {
      for (const unsigned code : {head[i] & 0x0Fu, static_cast<unsigned>(head[i] >> 4)}) {
        // Code 7 at index 0 uses step 7 and adds 0 + 7 + 3 + 1 = 11; code 15 subtracts 11. Either
        // one moves the index to 8, which applies from the next code.
        const int step = kSteps[static_cast<std::size_t>(index)];
        int difference = step >> 3;
        if ((code & 4) != 0) difference += step;
        if ((code & 2) != 0) difference += step >> 1;
        if ((code & 1) != 0) difference += step >> 2;
        if ((code & 8) != 0) difference = -difference;
        index = std::clamp(index + kIndexStep[code], 0, kMaxStepIndex);
        predictor = std::clamp(predictor + difference, -32768, 32767);
        put_sample(out, predictor);
      }
    }
    remaining -= length;
    offset += length;
  }
  return out;
}

}  // namespace ov_media::ima_adpcm
