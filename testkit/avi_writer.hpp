// A small AVI writer for test movies: RIFF chunks and lists, the headers the
// movies carry (main header, stream headers and formats), and whole files of
// Cinepak frames with PCM or MS-ADPCM sound interleaved in the movie list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov_test::avi {

using Bytes = std::vector<std::uint8_t>;

// A chunk: id, u32 size, data, and a padding byte after odd data.
Bytes chunk(std::string_view id, const Bytes& data);
// A list ("LIST" or "RIFF") of `type` holding the children, one after another.
Bytes list(std::string_view type, const std::vector<Bytes>& children, std::string_view kind = "LIST");

Bytes avih(std::uint32_t microseconds_per_frame, std::uint32_t width, std::uint32_t height);
Bytes strh(std::string_view type, std::string_view handler = "\0\0\0\0");
Bytes strf_video(std::uint32_t width, std::uint32_t height, std::string_view codec = "cvid");
// A WAVEFORMATEX; for tag 2 the ADPCM fields and coefficient pairs follow.
Bytes strf_audio(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t block_align,
                 std::uint16_t bits, std::uint16_t samples_per_block = 0,
                 const std::vector<std::int32_t>& coefficients = {});

struct Sound {
  std::uint16_t tag = 1;  // 1 PCM, 2 MS-ADPCM
  std::uint16_t channels = 1;
  std::uint32_t rate = 22050;
  std::uint16_t block_align = 2;
  std::uint16_t bits = 16;
  std::uint16_t samples_per_block = 0;
  std::vector<std::int32_t> coefficients;
  std::vector<Bytes> chunks;  // the track's data, chunk by chunk
};

struct Spec {
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  std::uint32_t microseconds_per_frame = 66667;
  std::string codec = "cvid";
  std::vector<Bytes> frames;
  std::optional<Sound> sound;
  bool index = true;  // an idx1 chunk after the movie list (the reader skips it)
};

// Frame i and sound chunk i alternate in the movie list (stream 00 video,
// 01 sound).
Bytes file(const Spec& spec);

// Sound of `samples` interleaved 16-bit samples as PCM chunks of at most
// `chunk_samples` samples, or as MS-ADPCM blocks of `block_align` bytes,
// one block a chunk.
Sound pcm_sound(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                std::size_t chunk_samples);
Sound adpcm_sound(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                  std::uint16_t block_align);

// A small complete movie: `frames` Cinepak frames of `width` × `height`
// (a key frame, then inter frames) and, when `sound_tag` is 1 or 2, a
// stereo tone at 22,050 Hz lasting as long as the pictures.
Bytes sample_movie(int width, int height, int frames, int sound_tag);

}  // namespace ov_test::avi
