// The sound folder as the CD import leaves it: the three bank header files
// (A.HED, B.HED, P.HED) and one small WAV file per sample variant under a
// folder per bank ("B/0007-v03.wav"), and the reading of those files into
// the mixer's samples: 22,050 Hz mono, as floats from -1 to 1.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ov_audio {

inline constexpr std::uint32_t kSampleRate = 22'050;
// A bank header holds at most 64 KiB of body after its 16-byte header; a
// sample file is refused above this size before it is read.
inline constexpr std::uint64_t kBankFileLimit = 16 + 0x10000;
inline constexpr std::uint64_t kSampleFileLimit = 16u << 20;

// The bank letter of bank 0, 1 or 2 ('A', 'B', 'P'); 0 for any other.
char bank_letter(std::uint32_t bank);

// The sample file of a bank's sample and variant, relative to the sound
// folder: "%c/%04u-v%02u.wav" (wider numbers in full).
std::string sample_path(std::uint32_t bank, std::uint32_t sample, std::uint32_t variant);

// The samples of an accepted sample file (RIFF WAVE, PCM, 1 channel,
// 22,050 Hz, 16 bits; the last "fmt " chunk before "data" decides); none for
// anything else.
std::optional<std::vector<float>> decode_sample(std::span<const std::uint8_t> bytes);

}  // namespace ov_audio
