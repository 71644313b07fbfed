// The game keeps its sound effects as raw samples inside larger CD files,
// plain or compressed as IMA ADPCM; the effect player reads RIFF WAVE files
// of PCM. The import turns each sample into its own WAVE file through these.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostvar::import {

// A complete RIFF WAVE file: the 44-byte PCM header (channels, rate, bits;
// block alignment channels × bits ÷ 8 in whole bytes), then the samples
// unchanged. The caller gives whole frames.
std::vector<std::uint8_t> wav(std::span<const std::uint8_t> samples, std::uint32_t channels, std::uint32_t rate,
                              std::uint32_t bits);

// IMA ADPCM mono blocks of `block` bytes decoded into 16-bit little-endian
// PCM: empty for fewer than 4 bytes, none for a block size of 3 or less.
std::optional<std::vector<std::uint8_t>> ima_mono16(std::span<const std::uint8_t> bytes, std::size_t block);

}  // namespace ostvar::import
