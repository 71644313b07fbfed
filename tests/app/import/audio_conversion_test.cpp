#include "Ostvar/import/audio_conversion.hpp"

#include <gtest/gtest.h>

#include "common/bytes.hpp"

namespace audio_conversion_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ov_common::le::u16_at;
using ov_common::le::u32_at;

std::vector<std::int16_t> samples(const Bytes& pcm) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) out.push_back(static_cast<std::int16_t>(u16_at(&pcm[i])));
  return out;
}

TEST(ImaAdpcm, BlocksGiveTheirHeaderSampleAndTwoSamplesAByte) {
  struct Case {
    Bytes input;
    std::size_t block;
    std::optional<std::size_t> samples;
  };
  const Case cases[] = {
      {Bytes{0x10, 0x00, 0x00, 0x00}, 4, 1},
      {Bytes(36, 0), 36, 65},
      {Bytes(3, 0), 100, 0},           // too short for a header: empty
      {Bytes(4, 0), 3, std::nullopt},  // a block size the decoder cannot walk
      {Bytes(48, 0), 36, 65 + 17},     // a whole block, then a short one of 12 bytes
      {Bytes(38, 0), 36, 65},          // a tail of 2 bytes dropped
  };
  for (const auto& c : cases) {
    const auto out = ostvar::import::ima_mono16(c.input, c.block);
    ASSERT_EQ(out.has_value(), c.samples.has_value());
    if (out) {
      EXPECT_EQ(out->size(), *c.samples * 2) << c.input.size();
    }
  }
}

TEST(ImaAdpcm, AStepIndexAbove88EndsTheOutput) {
  Bytes in(8, 0);
  in[2] = 0;
  in[4 + 2] = 89;  // the second block's step index
  EXPECT_EQ(ostvar::import::ima_mono16(in, 4)->size(), 2u);
}

TEST(ImaAdpcm, CodesFollowTheStepTableClampedAtBothEnds) {
  // Code 8 alone: minus step ÷ 8 (step 7 gives 0); code 4 from index 0: +7 + 0 = 7.
  EXPECT_EQ(samples(*ostvar::import::ima_mono16(Bytes{0x64, 0x00, 0x00, 0x00, 0x48}, 5)),
            (std::vector<std::int16_t>{100, 100, 107}));
  // From 32767 with index 88 every positive code stays at 32767 and the index at 88.
  const auto top = samples(*ostvar::import::ima_mono16(Bytes{0xFF, 0x7F, 88, 0, 0x77, 0x77}, 6));
  EXPECT_EQ(top, (std::vector<std::int16_t>(5, 32767)));
  // Code 0xF from index 88 at -32768 stays at -32768.
  const auto bottom = samples(*ostvar::import::ima_mono16(Bytes{0x00, 0x80, 88, 0, 0xFF}, 5));
  EXPECT_EQ(bottom, (std::vector<std::int16_t>(3, -32768)));
  // Code 7 from index 88: 32767 ÷ 8 + 32767 + 16383 + 8191 = 61436 added to 0, clamped.
  EXPECT_EQ(samples(*ostvar::import::ima_mono16(Bytes{0, 0, 88, 0, 0x07}, 5))[1], 32767);
}

TEST(Wave, TheHeaderDescribesTheSamples) {
  const Bytes data(100, 0x11);
  const Bytes wav = ostvar::import::wav(data, 1, 22050, 16);
  ASSERT_EQ(wav.size(), 144u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32_at(&wav[4]), 136u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16_at(&wav[22]), 1u);
  EXPECT_EQ(u32_at(&wav[24]), 22050u);
  EXPECT_EQ(u32_at(&wav[28]), 44100u);
  EXPECT_EQ(u16_at(&wav[32]), 2u);
  EXPECT_EQ(u16_at(&wav[34]), 16u);
  EXPECT_EQ(u32_at(&wav[40]), 100u);
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), data);
  // Four-bit mono: a block alignment of 0 whole bytes.
  EXPECT_EQ(u16_at(&ostvar::import::wav(data, 1, 8000, 4)[32]), 0u);
}

}  // namespace
}  // namespace audio_conversion_test
