/*
 * Wraps raw PCM samples in a RIFF WAVE header written byte by byte, and passes IMA ADPCM blocks on
 * to the media library's decoder. The decoder returns bare PCM with no header, so compressed audio
 * needs both calls, decoding first.
 */
#include "Ostvar/import/audio_conversion.hpp"

#include "common/bytes.hpp"
#include "media/ima_adpcm.hpp"
#include "media/wav.hpp"

namespace ostvar::import {

namespace le = ov_common::le;

std::vector<std::uint8_t> wav(std::span<const std::uint8_t> samples, std::uint32_t channels, std::uint32_t rate,
                              std::uint32_t bits) {
  const auto n = static_cast<std::uint32_t>(samples.size());
  // Bytes in one frame: 2 channels of 16 bits give 4, so at 22050 Hz the byte rate field holds
  // 88200.
  const std::uint32_t align = channels * bits / 8;
  std::vector<std::uint8_t> out(ov_media::wav::kHeaderBytes + samples.size());
  std::uint8_t* h = out.data();
  const auto text = [h](std::size_t at, const char* s) {
    for (std::size_t i = 0; s[i] != '\0'; ++i) h[at + i] = static_cast<std::uint8_t>(s[i]);
  };
  // Each field takes the low bytes of its value.
  text(0, "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  le::put_u32(h + 4, n + 36);
  text(8, "WAVEfmt ");
  le::put_u32(h + 16, 16);
  le::put_u16(h + 20, 1);  // PCM
  le::put_u16(h + 22, static_cast<std::uint16_t>(channels));
  le::put_u32(h + 24, rate);
  le::put_u32(h + 28, rate * align);
  le::put_u16(h + 32, static_cast<std::uint16_t>(align));
  le::put_u16(h + 34, static_cast<std::uint16_t>(bits));
  text(36, "data");
  le::put_u32(h + 40, n);
  std::copy(samples.begin(), samples.end(), out.begin() + ov_media::wav::kHeaderBytes);
  return out;
}

std::optional<std::vector<std::uint8_t>> ima_mono16(std::span<const std::uint8_t> bytes, std::size_t block) {
  return ov_media::ima_adpcm::decode_mono16(bytes, block);
}

}  // namespace ostvar::import
