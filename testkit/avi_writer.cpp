/*
 * Builds AVI files in memory from the inside out: each builder returns finished bytes and list
 * wraps them in a larger chunk, so a size is known by the time its header is written. file joins
 * the header list, the movie list and, if asked, the index into one RIFF list. pcm_sound and
 * adpcm_sound cut samples into the chunks that file interleaves with the frames. sample_movie runs
 * the whole path from generated Cinepak pictures and a tone.
 */
#include "testkit/avi_writer.hpp"

#include "common/bytes.hpp"
#include "media/adpcm.hpp"
#include "testkit/adpcm_writer.hpp"
#include "testkit/cinepak_writer.hpp"

namespace ov_test::avi {
namespace {

// The writer's fields, cut to their width.
void put16(Bytes& b, std::uint32_t v) { ov_common::le::append_u16(b, static_cast<std::uint16_t>(v)); }
void put32(Bytes& b, std::uint32_t v) { ov_common::le::append_u32(b, v); }
// A shorter code is filled with zeros and a longer one cut, so the field takes exactly four bytes
// and later fields keep their offsets.
void put4(Bytes& b, std::string_view code) {
  for (std::size_t i = 0; i < 4; ++i) b.push_back(i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0);
}

}  // namespace

Bytes chunk(std::string_view id, const Bytes& data) {
  Bytes b;
  put4(b, id);
  // The size leaves out the 8 header bytes and the padding: 3 bytes of data give a size of 3 in a
  // chunk 12 bytes long.
  put32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) b.push_back(0);
  return b;
}

Bytes list(std::string_view type, const std::vector<Bytes>& children, std::string_view kind) {
  Bytes data;
  // The type is part of the list's data, so the size counts it: two children of 12 bytes give 28.
  put4(data, type);
  for (const Bytes& c : children) data.insert(data.end(), c.begin(), c.end());
  return chunk(kind, data);
}

Bytes avih(std::uint32_t microseconds_per_frame, std::uint32_t width, std::uint32_t height) {
  Bytes d;
  put32(d, microseconds_per_frame);
  for (int i = 0; i < 7; ++i) put32(d, 0);  // rates, flags, counts, buffer size: not read
  put32(d, width);
  put32(d, height);
  // With these the header is 14 words, 56 bytes, and the width lies at byte 32.
  for (int i = 0; i < 4; ++i) put32(d, 0);
  return chunk("avih", d);
}

Bytes strh(std::string_view type, std::string_view handler) {
  Bytes d;
  put4(d, type);
  put4(d, handler);
  for (int i = 0; i < 12; ++i) put32(d, 0);
  return chunk("strh", d);
}

Bytes strf_video(std::uint32_t width, std::uint32_t height, std::string_view codec) {
  Bytes d;
  put32(d, 40);  // BITMAPINFOHEADER size
  put32(d, width);
  put32(d, height);
  put16(d, 1);   // planes
  put16(d, 24);  // bits
  put4(d, codec);
  // These five words bring the structure to the 40 bytes its first field states.
  for (int i = 0; i < 5; ++i) put32(d, 0);
  return chunk("strf", d);
}

Bytes strf_audio(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t block_align,
                 std::uint16_t bits, std::uint16_t samples_per_block, const std::vector<std::int32_t>& coefficients) {
  Bytes d;
  put16(d, tag);
  put16(d, channels);
  put32(d, rate);
  put32(d, rate * block_align);  // bytes a second: not read
  put16(d, block_align);
  put16(d, bits);
  if (tag == 2) {
    // Counts what follows this field: the two 16-bit fields below and the coefficients. Seven
    // pairs are 14 values, so 32 bytes.
    put16(d, static_cast<std::uint32_t>(4 + 2 * coefficients.size()));  // extra bytes
    put16(d, samples_per_block);
    put16(d, static_cast<std::uint32_t>(coefficients.size() / 2));
    // A negative coefficient keeps its two's complement bits: -256 is written as 0xFF00.
    for (const std::int32_t c : coefficients) put16(d, static_cast<std::uint32_t>(c) & 0xFFFF);
  }
  return chunk("strf", d);
}

Bytes file(const Spec& spec) {
  std::vector<Bytes> header{avih(spec.microseconds_per_frame, spec.width, spec.height),
                            list("strl", {strh("vids", spec.codec), strf_video(spec.width, spec.height, spec.codec)})};
  if (spec.sound) {
    const Sound& s = *spec.sound;
    header.push_back(list("strl", {strh("auds"), strf_audio(s.tag, s.channels, s.rate, s.block_align, s.bits,
                                                            s.samples_per_block, s.coefficients)}));
  }
  std::vector<Bytes> movie;
  Bytes index;
  const std::size_t sound_chunks = spec.sound ? spec.sound->chunks.size() : 0;
  // Index offsets count from the list's type code, so the first chunk lies at 4, just past "movi".
  std::uint32_t offset = 4;
  auto add = [&](std::string_view id, const Bytes& data) {
    movie.push_back(chunk(id, data));
    put4(index, id);
    put32(index, 0x10);
    put32(index, offset);
    put32(index, static_cast<std::uint32_t>(data.size()));
    // Advances by the chunk as stored, with header and padding, while the index holds the bare
    // data size: 5 bytes of data move the offset by 14, from 4 to 18.
    offset += static_cast<std::uint32_t>(movie.back().size());
  };
  // When one stream has more chunks than the other, the rest of it follows alone at the end.
  for (std::size_t i = 0; i < std::max(spec.frames.size(), sound_chunks); ++i) {
    if (i < spec.frames.size()) add("00dc", spec.frames[i]);
    if (i < sound_chunks) add("01wb", spec.sound->chunks[i]);
  }
  std::vector<Bytes> top{list("hdrl", header), list("movi", movie)};
  if (spec.index) top.push_back(chunk("idx1", index));
  return list("AVI ", top, "RIFF");
}

Sound pcm_sound(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                std::size_t chunk_samples) {
  Sound s;
  s.tag = 1;
  s.channels = channels;
  s.rate = rate;
  s.block_align = static_cast<std::uint16_t>(2 * channels);
  s.bits = 16;
  // chunk_samples counts values of both channels together and must be above zero, as it is the
  // loop's step. The last chunk may be shorter.
  for (std::size_t i = 0; i < samples.size(); i += chunk_samples) {
    Bytes c;
    for (std::size_t k = i; k < std::min(samples.size(), i + chunk_samples); ++k)
      put16(c, static_cast<std::uint16_t>(samples[k]));
    s.chunks.push_back(std::move(c));
  }
  return s;
}

Sound adpcm_sound(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                  std::uint16_t block_align) {
  Sound s;
  s.tag = 2;
  s.channels = channels;
  s.rate = rate;
  s.block_align = block_align;
  s.bits = 4;
  s.samples_per_block = static_cast<std::uint16_t>(adpcm::samples_per_block(channels, block_align));
  s.coefficients.assign(ov_media::adpcm::kStandardCoefficients.begin(), ov_media::adpcm::kStandardCoefficients.end());
  const Bytes track = adpcm::encode(samples, channels, block_align);
  // Relies on encode returning whole blocks: a partial last one would make the copy run past the
  // track's end.
  for (std::size_t i = 0; i < track.size(); i += block_align) {
    s.chunks.emplace_back(track.begin() + static_cast<std::ptrdiff_t>(i),
                          track.begin() + static_cast<std::ptrdiff_t>(i + block_align));
  }
  return s;
}

Bytes sample_movie(int width, int height, int frames, int sound_tag) {
  Spec spec;
  spec.width = static_cast<std::uint32_t>(width);
  spec.height = static_cast<std::uint32_t>(height);
  spec.microseconds_per_frame = 66667;
  for (int i = 0; i < frames; ++i) {
    spec.frames.push_back(cinepak::encode(i == 0 ? cinepak::busy_key_frame(width, height, 2)
                                                 : cinepak::busy_inter_frame(width, height, 2)));
  }
  if (sound_tag == 1 || sound_tag == 2) {
    const int rate = 22050;
    // The product needs 64 bits: 45 frames give 66,150,330,750 before the division and 66,150
    // samples a channel after it.
    const auto samples =
        adpcm::tone(2, rate, 440, static_cast<int>(static_cast<long long>(rate) * frames * 66667 / 1000000));
    // A picture lasts 22050 / 15 = 1470 samples a channel, so a stereo PCM chunk of 2 * 1470
    // values covers one picture.
    spec.sound = sound_tag == 1 ? pcm_sound(samples, 2, rate, 2 * 1470) : adpcm_sound(samples, 2, rate, 1024);
  }
  return file(spec);
}

}  // namespace ov_test::avi
