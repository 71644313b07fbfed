/*
 * Turns flat fuzz input into the arguments of the Cinepak and MS-ADPCM targets, and such arguments
 * back into input. Each reader has a builder that writes the same byte layout, so a change to one
 * needs the matching change in the other, or the seeds decode to something else. The seed table
 * picks a target by name and sends encoded frames or tracks through those builders; the AVI seeds
 * are whole movies used as they are.
 */
#include "testkit/media_seeds.hpp"

#include "common/bytes.hpp"
#include "testkit/adpcm_writer.hpp"
#include "testkit/avi_writer.hpp"
#include "testkit/cinepak_writer.hpp"

namespace ov_test::media_fuzz {

CinepakInput read_cinepak_input(std::span<const std::uint8_t> input) {
  CinepakInput in;
  // Short input is not an error here: it leaves the default 4 by 1 picture without frames.
  if (input.size() < 3) return in;
  in.width = 4 * (1 + input[0] % 64);
  in.height = 1 + ov_common::le::u16_at(input.data() + 1) % 256;
  std::size_t pos = 3;
  // pos never passes the end, so the unsigned subtraction cannot wrap. A single byte left over is
  // ignored.
  while (input.size() - pos >= 2) {
    const std::size_t length = ov_common::le::u16_at(input.data() + pos);
    pos += 2;
    // A length of 10 with 4 bytes left takes those 4, and the loop then ends.
    const std::size_t take = std::min(length, input.size() - pos);
    // The frames are views into the input, which must outlive the result.
    in.frames.push_back(input.subspan(pos, take));
    pos += take;
  }
  return in;
}

// To read back unchanged, width must be a multiple of 4 from 4 to 256, height 1 to 256, and each
// frame must fit a u16 length. 16 by 8 is stored as byte 3 and u16 7.
Bytes cinepak_input(int width, int height, const std::vector<Bytes>& frames) {
  Bytes b{static_cast<std::uint8_t>(width / 4 - 1), 0, 0};
  ov_common::le::put_u16(b.data() + 1, static_cast<std::uint16_t>(height - 1));
  for (const Bytes& f : frames) {
    b.push_back(0);
    b.push_back(0);
    ov_common::le::put_u16(b.data() + b.size() - 2, static_cast<std::uint16_t>(f.size()));
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}

bool read_adpcm_input(std::span<const std::uint8_t> input, AdpcmInput& out) {
  if (input.size() < 6) return false;
  const std::size_t pairs = input[5] % 8;
  // Tested before out is touched, so a refusal leaves it as it was. Three pairs need 6 + 12 = 18
  // bytes.
  if (input.size() < 6 + 4 * pairs) return false;
  out.format.channels = 1 + (input[0] & 1);
  out.format.block_align = ov_common::le::u16_at(input.data() + 1);
  out.format.samples_per_block = static_cast<std::int16_t>(ov_common::le::u16_at(input.data() + 3));
  out.format.coefficients.clear();
  for (std::size_t i = 0; i < 2 * pairs; ++i) {
    out.format.coefficients.push_back(static_cast<std::int16_t>(ov_common::le::u16_at(input.data() + 6 + 2 * i)));
  }
  out.track = input.subspan(6 + 4 * pairs);
  return true;
}

Bytes adpcm_input(const ov_media::adpcm::Format& format, const Bytes& track) {
  Bytes b(6, 0);
  b[0] = static_cast<std::uint8_t>(format.channels - 1);
  ov_common::le::put_u16(b.data() + 1, static_cast<std::uint16_t>(format.block_align));
  ov_common::le::put_u16(b.data() + 3, static_cast<std::uint16_t>(format.samples_per_block));
  // The reader takes this byte modulo 8, so at most seven pairs (14 coefficients) come back.
  b[5] = static_cast<std::uint8_t>(format.coefficients.size() / 2);
  for (const std::int32_t c : format.coefficients) {
    b.push_back(0);
    b.push_back(0);
    ov_common::le::put_u16(b.data() + b.size() - 2, static_cast<std::uint16_t>(c));
  }
  b.insert(b.end(), track.begin(), track.end());
  return b;
}

std::map<std::string, Bytes> seeds(const std::string& target) {
  std::map<std::string, Bytes> out;
  const std::vector<std::int32_t> seven(ov_media::adpcm::kStandardCoefficients.begin(),
                                        ov_media::adpcm::kStandardCoefficients.end());
  if (target == "avi_reader_fuzz") {
    out["silent.avi"] = avi::sample_movie(16, 8, 2, 0);
    out["pcm.avi"] = avi::sample_movie(16, 8, 2, 1);
    out["adpcm.avi"] = avi::sample_movie(16, 8, 2, 2);
  } else if (target == "cinepak_fuzz") {
    out["key_inter.bin"] = cinepak_input(
        16, 8,
        {cinepak::encode(cinepak::busy_key_frame(16, 8, 2)), cinepak::encode(cinepak::busy_inter_frame(16, 8, 2))});
    cinepak::Frame grey{false, 8, 4, {}};
    // An 8 by 4 picture is two 4 by 4 blocks, hence the two blocks in the strip.
    grey.strips.push_back(
        cinepak::Strip{4,
                       {cinepak::Codebook{true, true, false, {{0, cinepak::Entry{{1, 2, 3, 4}, 0, 0}}}},
                        cinepak::Codebook{false, true, true, {{3, cinepak::Entry{{9, 9, 9, 9}, 0, 0}}}}},
                       cinepak::Vectors::kAllV1,
                       {cinepak::Block::v1(0), cinepak::Block::v1(0)}});
    out["grey_all_v1.bin"] = cinepak_input(8, 4, {cinepak::encode(grey)});
  } else if (target == "adpcm_fuzz") {
    out["mono.bin"] =
        adpcm_input(ov_media::adpcm::Format{1, 64, 114, seven}, adpcm::encode(adpcm::tone(1, 22050, 440, 300), 1, 64));
    out["stereo.bin"] = adpcm_input(ov_media::adpcm::Format{2, 128, 116, seven},
                                    adpcm::encode(adpcm::tone(2, 22050, 440, 300), 2, 128));
  }
  // An unknown target name yields an empty map.
  return out;
}

}  // namespace ov_test::media_fuzz
