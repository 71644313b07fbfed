/*
 * Builds a PCM WAV file in memory: header() lays out the fixed fields for 16-bit samples, and
 * file() puts it before the samples written in little-endian order.
 */
#include "media/wav.hpp"

#include "common/bytes.hpp"

namespace ov_media::wav {

namespace le = ov_common::le;

std::array<std::uint8_t, kHeaderBytes> header(std::uint32_t data_bytes, std::uint16_t channels, std::uint32_t rate) {
  constexpr std::uint16_t kBitsPerSample = 16;
  // Bytes for one sample of every channel: stereo gives 2 * 2 = 4.
  const std::uint16_t block_align = static_cast<std::uint16_t>(channels * (kBitsPerSample / 8));
  std::array<std::uint8_t, kHeaderBytes> h{};
  // Copies without the terminating zero, so the field that follows is untouched.
  auto text = [&h](std::size_t at, const char* s) {
    for (std::size_t i = 0; s[i] != '\0'; ++i) h[at + i] = static_cast<std::uint8_t>(s[i]);
  };
  text(0, "RIFF");
  // Counts what follows the first 8 bytes: 1000 data bytes give 1036.
  le::put_u32(h.data() + 4, data_bytes + 36);
  text(8, "WAVEfmt ");
  le::put_u32(h.data() + 16, 16);  // size of the format chunk
  le::put_u16(h.data() + 20, 1);   // PCM
  le::put_u16(h.data() + 22, channels);
  le::put_u32(h.data() + 24, rate);
  le::put_u32(h.data() + 28, rate * block_align);  // bytes a second
  le::put_u16(h.data() + 32, block_align);
  le::put_u16(h.data() + 34, kBitsPerSample);
  text(36, "data");
  le::put_u32(h.data() + 40, data_bytes);
  return h;
}

std::vector<std::uint8_t> file(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate) {
  // samples counts the values of all channels together, so channels is not multiplied in.
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  const auto h = header(data_bytes, channels, rate);
  std::vector<std::uint8_t> out(h.begin(), h.end());
  out.reserve(kHeaderBytes + samples.size() * 2);
  for (const std::int16_t s : samples) {
    const auto u = static_cast<std::uint16_t>(s);
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

}  // namespace ov_media::wav
