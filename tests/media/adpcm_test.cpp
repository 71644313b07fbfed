#include "media/adpcm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testkit/adpcm_writer.hpp"

namespace adpcm_test {

namespace {

// The description of a refusal, "" for a value.
template <class R>
std::string text_of(const R& r) {
  return r ? std::string() : r.error().description;
}

using namespace ov_media;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

void put16(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// A mono block header: predictor, delta, newer sample, older sample.
Bytes mono_header(int predictor, int delta, int sample1, int sample2) {
  Bytes b{static_cast<std::uint8_t>(predictor)};
  put16(b, delta);
  put16(b, sample1);
  put16(b, sample2);
  return b;
}

adpcm::Format mono(int block_align, std::vector<std::int32_t> coefficients = {256, 0}, int samples_per_block = 0) {
  return adpcm::Format{1, block_align, samples_per_block, std::move(coefficients)};
}

TEST(Adpcm, MonoCodesFollowThePredictorAndTheAdaptationTable) {
  struct Case {
    const char* what;
    Bytes block;
    std::vector<std::int32_t> coefficients;
    Samples want;
  };
  auto block = [](Bytes header, Bytes codes) {
    header.insert(header.end(), codes.begin(), codes.end());
    return header;
  };
  const std::vector<Case> cases = {
      // 1: 100 + 16; delta 16 × 230 >> 8 = 14, raised to 16. 7: 116 + 7 × 16; delta
      // 16 × 614 >> 8 = 38. 8 (−8): 228 − 304; delta 38 × 768 >> 8 = 114.
      // F (−1): −76 − 114.
      {"previous sample", block(mono_header(0, 16, 100, 50), {0x17, 0x8F}), {256, 0}, {50, 100, 116, 228, -76, -190}},
      // Predictor 1 (512, −256): 2 × 100 − 50 = 150, then 2 × 150 − 100 = 200.
      {"second predictor", block(mono_header(1, 16, 100, 50), {0x00}), {256, 0, 512, -256}, {50, 100, 150, 200}},
      // −1 × 255 ÷ 256 rounds toward zero, to 0 (not −1).
      {"division toward zero", block(mono_header(0, 16, -1, 0), {0x00}), {255, 0}, {0, -1, 0, 0}},
      // A delta below 16, even negative, is used once and then raised to 16.
      {"small delta", block(mono_header(0, -5, 0, 0), {0x11}), {256, 0}, {0, 0, -5, 11}},
      // 32,700 + 7 × 16 clamps to 32,767; −32,000 − 8 × 128 to −32,768.
      {"clamp high", block(mono_header(0, 16, 32700, 0), {0x70}), {256, 0}, {0, 32700, 32767, 32767}},
      {"clamp low", block(mono_header(0, 128, -32000, 0), {0x80}), {256, 0}, {0, -32000, -32768, -32768}},
  };
  for (const Case& c : cases) {
    const auto got = adpcm::decode(c.block, mono(static_cast<int>(c.block.size()), c.coefficients));
    ASSERT_TRUE(got.has_value()) << c.what << ": " << text_of(got);
    EXPECT_EQ(*got, c.want) << c.what;
  }
}

TEST(Adpcm, StereoHeadersAndCodesAlternateLeftThenRight) {
  // Predictors L, R; deltas L, R; newer samples L, R; older samples L, R.
  Bytes b{0, 0};
  for (int v : {16, 32, 10, -10, 0, 0}) put16(b, v);
  b.push_back(0x1F);  // left code 1, right code F (−1)
  const auto got = adpcm::decode(b, adpcm::Format{2, 15, 0, {256, 0}});
  ASSERT_TRUE(got.has_value()) << text_of(got);
  EXPECT_EQ(*got, (Samples{0, 0, 10, -10, 26, -42}));
}

TEST(Adpcm, TheStepStaysCappedThroughLongRunsOfTheLargestCode) {
  // With no prediction, each sample is code × step: twenty codes of −8 triple
  // the step each time up to its cap; a last code of 1 then gives the cap,
  // clamped to 32,767 (a step that had wrapped would give a small number).
  Bytes b = mono_header(0, 16, 0, 0);
  for (int i = 0; i < 10; ++i) b.push_back(0x88);
  b.push_back(0x10);
  const auto got = adpcm::decode(b, mono(static_cast<int>(b.size()), {0, 0}));
  ASSERT_TRUE(got.has_value()) << text_of(got);
  ASSERT_EQ(got->size(), 24u);
  EXPECT_EQ((*got)[21], -32768);
  EXPECT_EQ((*got)[22], 32767);
}

TEST(Adpcm, SampleCountsFollowTheBlockLengthAndSamplesPerBlock) {
  struct Case {
    int channels;
    std::size_t bytes;
    int block_align;
    int samples_per_block;
    std::size_t want;
  };
  const std::vector<Case> cases = {
      {1, 256, 256, 0, 500},          // 2 + 249 × 2
      {1, 256, 256, 500, 500},        //
      {1, 256, 256, 400, 400},        //
      {1, 256, 256, 1, 2},            // fewer than the header's two: no codes
      {1, 356, 256, 0, 688},          // a last block of 100 bytes: 2 + 93 × 2
      {1, 356, 256, 400, 588},        //
      {1, 262, 256, 0, 500},          // a last block shorter than its header
      {2, 13, 14, 0, 0},              // shorter than one stereo header
      {2, 512, 256, 0, 2 * 2 * 244},  // two blocks of 244 a channel
  };
  for (const Case& c : cases) {
    const Bytes data(c.bytes, 0);
    const auto got = adpcm::decode(data, adpcm::Format{c.channels, c.block_align, c.samples_per_block, {256, 0}});
    ASSERT_TRUE(got.has_value()) << text_of(got);
    EXPECT_EQ(got->size(), c.want) << c.channels << " channels, " << c.bytes << " bytes, blocks of " << c.block_align
                                   << ", " << c.samples_per_block << " a block";
  }
}

TEST(Adpcm, RefusesPredictorsTheFormatLacksAndBlocksThatCannotBeWalked) {
  struct Case {
    Bytes data;
    adpcm::Format format;
    std::string want;
  };
  std::vector<std::int32_t> seven(adpcm::kStandardCoefficients.begin(), adpcm::kStandardCoefficients.end());
  Bytes second_block = mono_header(0, 16, 0, 0);
  second_block.push_back(0);
  const Bytes bad = mono_header(7, 16, 0, 0);
  second_block.insert(second_block.end(), bad.begin(), bad.end());
  const std::vector<Case> cases = {
      {mono_header(7, 16, 0, 0), mono(7, seven), "preditor ADPCM 7 inválido"},
      {second_block, mono(8, seven), "preditor ADPCM 7 inválido"},
      {mono_header(0, 16, 0, 0), mono(7, {}), "preditor ADPCM 0 inválido"},
      {Bytes(64, 0), mono(0), "bloco ADPCM de 0 bytes inválido"},
      {Bytes(64, 0), mono(6), "bloco ADPCM de 6 bytes inválido"},
      {Bytes(64, 0), adpcm::Format{2, 13, 0, {256, 0}}, "bloco ADPCM de 13 bytes inválido"},
      {Bytes(), mono(-1), "bloco ADPCM de -1 bytes inválido"},
      {Bytes(64, 0), adpcm::Format{3, 64, 0, {256, 0}}, "canais ADPCM 3 inválidos"},
      {Bytes(64, 0), adpcm::Format{0, 64, 0, {256, 0}}, "canais ADPCM 0 inválidos"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(adpcm::decode(c.data, c.format)), c.want);
}

TEST(Adpcm, EncodedToneDecodesCloseToTheOriginal) {
  for (const int channels : {1, 2}) {
    const int block_align = 512 * channels;
    const Samples tone = ov_test::adpcm::tone(channels, 22050, 440, 22050 / 4);
    const auto bytes = ov_test::adpcm::encode(tone, channels, block_align);
    const int per_block = ov_test::adpcm::samples_per_block(channels, block_align);
    const auto got =
        adpcm::decode(bytes, adpcm::Format{channels,
                                           block_align,
                                           per_block,
                                           {adpcm::kStandardCoefficients.begin(), adpcm::kStandardCoefficients.end()}});
    ASSERT_TRUE(got.has_value()) << text_of(got);
    ASSERT_GE(got->size(), tone.size());
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < tone.size(); ++i) {
      signal += static_cast<double>(tone[i]) * tone[i];
      noise += static_cast<double>(tone[i] - (*got)[i]) * (tone[i] - (*got)[i]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 30.0) << channels << " channels";
  }
}

}  // namespace

}  // namespace adpcm_test
