// The sample files' names and their decoding into the mixer's samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_folder.hpp"
#include "media/wav.hpp"

namespace sound_folder_test {

using Bytes = std::vector<std::uint8_t>;

// Sample files are built in memory, chunk by chunk, and given to the decoder, which returns the
// samples as floats or nothing at all. riff() joins chunks that put() writes, with fmt() supplying
// the format chunk's payload. Most cases change one detail of a good file, so a wrong result
// points to the rule that broke.
void put(Bytes& b, const char* tag, std::uint32_t size, const Bytes& payload) {
  b.insert(b.end(), tag, tag + 4);
  // Low byte first whatever the host's byte order: 22050, or 0x5622, becomes 22 56 00 00.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  b.insert(b.end(), payload.begin(), payload.end());
}

// Only the low byte of the tag, channels and bits is stored, so they must stay below 256. The byte
// rate and block size stay 0, and the good cases show that the decoder does not need them.
Bytes fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes f(16, 0);
  f[0] = static_cast<std::uint8_t>(tag);
  f[2] = static_cast<std::uint8_t>(channels);
  for (int i = 0; i < 4; ++i) f[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rate >> (8 * i));
  f[14] = static_cast<std::uint8_t>(bits);
  return f;
}

Bytes riff(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  // The RIFF size stays 0; the decoder has to go by the chunks and the real length.
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& [tag, payload] : chunks) {
    put(b, tag.c_str(), static_cast<std::uint32_t>(payload.size()), payload);
    // Chunks start at even offsets. The padding byte is not part of the size written before it.
    if (payload.size() % 2 == 1) b.push_back(0);
  }
  return b;
}

TEST(SoundFolder, NamesSampleFilesByBankSampleAndVariant) {
  // Numbers are padded to four and two digits but never cut, as the last case shows.
  EXPECT_EQ(ov_audio::sample_path(1, 7, 3), "B/0007-v03.wav");
  EXPECT_EQ(ov_audio::sample_path(0, 0, 0), "A/0000-v00.wav");
  EXPECT_EQ(ov_audio::sample_path(2, 123456, 100), "P/123456-v100.wav");
}

TEST(SoundFolder, DecodesOnlyMono16BitPcmAt22050) {
  const Bytes good_fmt = fmt(1, 1, 22050, 16);
  // Three samples, low byte first: 32767, -32768 and -1.
  const Bytes data = {0xFF, 0x7F, 0x00, 0x80, 0xFF, 0xFF};
  struct Case {
    const char* what;
    Bytes file;
    std::optional<std::vector<float>> expected;
  };
  Bytes short_riff = riff({});
  short_riff.resize(11);
  Bytes eighteen = riff({});
  // The 12-byte header plus six zeros, two short of a chunk's tag and size.
  eighteen.resize(18);
  Bytes overlong = riff({{"fmt ", good_fmt}, {"data", data}});
  overlong.resize(overlong.size() - 1);
  Bytes fmt14 = riff({{"fmt ", good_fmt}, {"data", data}});
  // Byte 16 is the low byte of the fmt chunk's size, after the 12-byte header and the four-byte
  // tag.
  fmt14[16] = 14;
  const std::vector<float> values = {32767.0f / 32768.0f, -1.0f, -1.0f / 32768.0f};
  // In the 3-byte case 00 40 is 16384, which gives 0.5, and the odd last byte is dropped.
  const std::vector<Case> cases = {
      {"11 bytes", short_riff, std::nullopt},
      {"RIFF WAVE in 18 bytes", eighteen, std::nullopt},
      {"stereo", riff({{"fmt ", fmt(1, 2, 22050, 16)}, {"data", data}}), std::nullopt},
      {"8-bit", riff({{"fmt ", fmt(1, 1, 22050, 8)}, {"data", data}}), std::nullopt},
      {"ADPCM", riff({{"fmt ", fmt(2, 1, 22050, 16)}, {"data", data}}), std::nullopt},
      {"44,100 Hz", riff({{"fmt ", fmt(1, 1, 44100, 16)}, {"data", data}}), std::nullopt},
      {"data before fmt", riff({{"data", data}, {"fmt ", good_fmt}}), std::nullopt},
      {"fmt of 14 bytes", fmt14, std::nullopt},
      {"data past the end", overlong, std::nullopt},
      {"data of 1 byte", riff({{"fmt ", good_fmt}, {"data", {1}}}), std::nullopt},
      {"data of 3 bytes", riff({{"fmt ", good_fmt}, {"data", {0x00, 0x40, 9}}}), std::vector<float>{0.5f}},
      {"odd LIST chunk skipped", riff({{"fmt ", good_fmt}, {"LIST", {1, 2, 3, 4, 5}}, {"data", data}}), values},
      {"the last fmt decides", riff({{"fmt ", fmt(1, 2, 22050, 16)}, {"fmt ", good_fmt}, {"data", data}}), values},
      {"extreme values", riff({{"fmt ", good_fmt}, {"data", data}}), values},
  };
  for (const Case& c : cases) EXPECT_EQ(ov_audio::decode_sample(c.file), c.expected) << c.what;
  // What the media library writes is accepted.
  const auto written = ov_media::wav::file({100, -100}, 1, ov_audio::kSampleRate);
  EXPECT_EQ(ov_audio::decode_sample(written), (std::vector<float>{100.0f / 32768.0f, -100.0f / 32768.0f}));
}

}  // namespace sound_folder_test
