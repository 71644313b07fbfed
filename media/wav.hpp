// WAV files of 16-bit PCM sound: the 44-byte header that the movies' sound
// tracks and the CD music tracks are delivered with.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ov_media::wav {

inline constexpr std::size_t kHeaderBytes = 44;

// The header of a WAV file holding `data_bytes` bytes of signed 16-bit
// little-endian samples, `channels` interleaved, at `rate` samples a second.
std::array<std::uint8_t, kHeaderBytes> header(std::uint32_t data_bytes, std::uint16_t channels, std::uint32_t rate);

// A whole WAV file: the header, then the samples as little-endian bytes.
std::vector<std::uint8_t> file(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate);

}  // namespace ov_media::wav
