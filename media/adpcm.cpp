#include "media/adpcm.hpp"

#include <algorithm>
#include <string>

#include "common/bytes.hpp"

namespace ov_media::adpcm {

namespace le = ov_common::le;
namespace {

struct Channel {
  std::int32_t coef1 = 0;
  std::int32_t coef2 = 0;
  std::int32_t delta = 0;
  std::int32_t sample1 = 0;  // the newer
  std::int32_t sample2 = 0;  // the older
};

std::int32_t s16(const std::uint8_t* p) { return static_cast<std::int16_t>(le::u16_at(p)); }

// One 4-bit code through the predictor: the new sample.
std::int16_t step(Channel& ch, unsigned code) {
  const std::int32_t signed_code = code >= 8 ? static_cast<std::int32_t>(code) - 16 : static_cast<std::int32_t>(code);
  // The sum of products wraps in 32 bits, then divides rounding toward zero.
  const auto sum =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(ch.sample1) * static_cast<std::uint32_t>(ch.coef1) +
                                static_cast<std::uint32_t>(ch.sample2) * static_cast<std::uint32_t>(ch.coef2));
  const std::int32_t prediction = sum / 256;
  const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(prediction) +
                                                 static_cast<std::uint32_t>(signed_code * ch.delta));
  const std::int32_t sample = std::clamp(wrapped, -32768, 32767);
  ch.sample2 = ch.sample1;
  ch.sample1 = sample;
  const std::int64_t next = (static_cast<std::int64_t>(ch.delta) * kAdaptation[code]) >> 8;
  ch.delta = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, kMinDelta, kMaxDelta));
  return static_cast<std::int16_t>(sample);
}

}  // namespace

Expected<std::vector<std::int16_t>, Error> decode(std::span<const std::uint8_t> bytes, const Format& format) {
  const int c = format.channels;
  if (c != 1 && c != 2) return fail(Error{"canais ADPCM " + std::to_string(c) + " inválidos"});
  const std::size_t h = static_cast<std::size_t>(header_bytes(c));
  // A block smaller than its header would never move the walk forward.
  if (format.block_align < static_cast<int>(h)) {
    return fail(Error{"bloco ADPCM de " + std::to_string(format.block_align) + " bytes inválido"});
  }
  const std::size_t predictors = format.coefficients.size() / 2;
  const auto block_align = static_cast<std::size_t>(format.block_align);

  std::vector<std::int16_t> out;
  if (bytes.size() < h) return out;
  // Each byte yields at most two samples.
  out.reserve(bytes.size() * 2);

  Channel ch[2];
  for (std::size_t start = 0; start < bytes.size() && bytes.size() - start >= h; start += block_align) {
    const std::size_t length = std::min(block_align, bytes.size() - start);
    const std::uint8_t* block = bytes.data() + start;

    std::size_t m = 2 + (length - h) * 2 / static_cast<std::size_t>(c);
    if (format.samples_per_block > 0 && static_cast<std::size_t>(format.samples_per_block) < m) {
      m = static_cast<std::size_t>(format.samples_per_block);
    }

    // Header: predictor indices, deltas, newer samples, older samples.
    for (int k = 0; k < c; ++k) {
      const unsigned index = block[k];
      if (index >= predictors) return fail(Error{"preditor ADPCM " + std::to_string(index) + " inválido"});
      ch[k].coef1 = format.coefficients[2 * index];
      ch[k].coef2 = format.coefficients[2 * index + 1];
      ch[k].delta = s16(block + c + 2 * k);
      ch[k].sample1 = s16(block + 3 * c + 2 * k);
      ch[k].sample2 = s16(block + 5 * c + 2 * k);
    }
    for (int k = 0; k < c; ++k) out.push_back(static_cast<std::int16_t>(ch[k].sample2));
    for (int k = 0; k < c; ++k) out.push_back(static_cast<std::int16_t>(ch[k].sample1));

    // Codes two to a byte, high nibble for channel 0, low for the last one.
    // A header sample count above m (samples per block below 2) means no codes.
    const std::size_t codes = m >= 2 ? static_cast<std::size_t>(c) * (m - 2) : 0;
    const std::size_t code_bytes = std::min(codes / 2, length - h);
    Channel& low = ch[c - 1];
    for (std::size_t i = 0; i < code_bytes; ++i) {
      const std::uint8_t b = block[h + i];
      out.push_back(step(ch[0], b >> 4));
      out.push_back(step(low, b & 0x0F));
    }
  }
  return out;
}

}  // namespace ov_media::adpcm
