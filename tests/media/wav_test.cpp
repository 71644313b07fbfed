/*
 * Checks a 44-byte header for 16-bit WAV data, a whole file of header plus samples, and a
 * bounds-checked byte reader; numbers are read back at fixed offsets, so a shifted or widened
 * field fails its check.
 */
#include "media/wav.hpp"

#include <gtest/gtest.h>

#include <string>

#include "media/bytes.hpp"

namespace wav_test {

namespace {

using namespace ov_media;

TEST(Wav, HeaderOfAStereoTrackAt44100) {
  // A 71,195,040-byte track: RIFF size is the data plus 36.
  const auto h = wav::header(71195040, 2, 44100);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  EXPECT_EQ(ov_common::le::u32_at(h.data() + 4), 71195076u);
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(ov_common::le::u32_at(h.data() + 16), 16u);
  EXPECT_EQ(ov_common::le::u16_at(h.data() + 20), 1u);
  EXPECT_EQ(ov_common::le::u16_at(h.data() + 22), 2u);
  EXPECT_EQ(ov_common::le::u32_at(h.data() + 24), 44100u);
  // Byte rate: 44100 frames a second of 2 channels at 2 bytes each, 44100 * 4 = 176400.
  EXPECT_EQ(ov_common::le::u32_at(h.data() + 28), 176400u);
  EXPECT_EQ(ov_common::le::u16_at(h.data() + 32), 4u);
  EXPECT_EQ(ov_common::le::u16_at(h.data() + 34), 16u);
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  EXPECT_EQ(ov_common::le::u32_at(h.data() + 40), 71195040u);
}

TEST(Wav, FileHoldsTheSamplesLittleEndianAfterTheHeader) {
  const auto f = wav::file({1, -2, 0x1234}, 1, 22050);
  ASSERT_EQ(f.size(), wav::kHeaderBytes + 6);
  EXPECT_EQ(ov_common::le::u32_at(f.data() + 4), 36u + 6u);
  EXPECT_EQ(ov_common::le::u32_at(f.data() + 28), 44100u);
  EXPECT_EQ(ov_common::le::u16_at(f.data() + 32), 2u);
  EXPECT_EQ(ov_common::le::u16_at(f.data() + 44), 1u);
  // -2 is stored as its two's complement, 65536 - 2 = 0xFFFE.
  EXPECT_EQ(ov_common::le::u16_at(f.data() + 46), 0xFFFEu);
  EXPECT_EQ(ov_common::le::u16_at(f.data() + 48), 0x1234u);
}

TEST(Wav, ReaderRefusesReadsPastTheEndAndStaysPut) {
  const std::uint8_t data[] = {1, 2, 3};
  bytes::Reader r(data);
  EXPECT_EQ(r.u16(), 0x0201);
  // One byte is left, so the read fails and consumes nothing; the u8 below still finds that byte.
  EXPECT_FALSE(r.u16().has_value());
  EXPECT_EQ(r.position(), 2u);
  EXPECT_EQ(r.u8(), 3);
  EXPECT_FALSE(r.take(1).has_value());
}

}  // namespace

}  // namespace wav_test
