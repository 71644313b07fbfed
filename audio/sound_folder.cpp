/*
 * Names the sample files by bank, sample and variant, and decodes their bytes by walking the WAV
 * chunks until "data". Both work on their arguments alone and touch no disk, so the caller reads
 * the file in between.
 */
#include "audio/sound_folder.hpp"

#include <cstdio>
#include <cstring>

#include "common/bytes.hpp"

namespace ov_audio {

namespace le = ov_common::le;

char bank_letter(std::uint32_t bank) {
  switch (bank) {
    case 0:
      return 'A';
    case 1:
      return 'B';
    case 2:
      return 'P';
    default:
      return 0;
  }
}

// A bank above 2 has letter 0, which ends the text at once and gives an empty path.
std::string sample_path(std::uint32_t bank, std::uint32_t sample, std::uint32_t variant) {
  char text[48];
  std::snprintf(text, sizeof text, "%c/%04u-v%02u.wav", bank_letter(bank), sample, variant);
  return text;
}

std::optional<std::vector<float>> decode_sample(std::span<const std::uint8_t> b) {
  const std::uint64_t n = b.size();
  if (n < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return std::nullopt;
  // The loop reads a chunk header before any check, so the first one (bytes 12 to 19) must fit
  // here; the test at the loop's end does this for later chunks.
  if (n < 20) return std::nullopt;
  bool format_ok = false;
  std::uint64_t h = 12;
  for (;;) {
    const std::uint64_t size = le::u32_at(b.data() + h + 4);
    const std::uint64_t p = h + 8;
    const std::uint8_t* id = b.data() + h;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (size < 16 || n < p + 16) return std::nullopt;
      const std::uint8_t* f = b.data() + p;
      format_ok =
          le::u16_at(f) == 1 && le::u16_at(f + 2) == 1 && le::u32_at(f + 4) == kSampleRate && le::u16_at(f + 14) == 16;
    } else if (std::memcmp(id, "data", 4) == 0) {
      // An odd last byte is dropped: size 5 gives 2 samples.
      if (!format_ok || n < p + size || size < 2) return std::nullopt;
      std::vector<float> out(size / 2);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto v = static_cast<std::int16_t>(le::u16_at(b.data() + p + 2 * i));
        out[i] = static_cast<float>(v) * (1.0f / 32768.0f);
      }
      return out;
    }
    // The next chunk; chunks are padded to an even length.
    h = p + size + (size & 1);
    if (n < h + 8) return std::nullopt;
  }
}

}  // namespace ov_audio
