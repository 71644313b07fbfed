// IMA ADPCM (also called DVI ADPCM), mono: the 4-bit compressed sound of the
// game's effects, turned into 16-bit little-endian PCM. Each block starts
// again from its own header (first sample, step index, one reserved byte);
// its codes follow two to a byte, the low nibble first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ov_media::ima_adpcm {

inline constexpr std::size_t kBlockHeaderBytes = 4;
inline constexpr int kMaxStepIndex = 88;

// The decoded sample bytes. Fewer than 4 bytes give an empty result, a block
// size of 3 or less none; a block whose step index is above 88 ends the
// output, and a tail of 1 to 3 bytes is dropped.
std::optional<std::vector<std::uint8_t>> decode_mono16(std::span<const std::uint8_t> bytes, std::size_t block);

}  // namespace ov_media::ima_adpcm
