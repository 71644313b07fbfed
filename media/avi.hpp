// The movies' AVI files: the RIFF walk that finds the first video and the
// first audio stream, the byte ranges of their frames and sound in file
// order, and the sound track as 16-bit samples or a whole WAV file. Only
// Cinepak video with 16-bit PCM or MS-ADPCM sound is accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/expected.hpp"
#include "media/adpcm.hpp"

namespace ov_media::avi {

using ov_common::Expected;
using ov_common::fail;

// The reader and the sound decoder it calls fail with one error type.
using Error = adpcm::Error;

inline constexpr std::uint32_t kMaxDimension = 4096;
// Lists inside lists deeper than this are refused.
inline constexpr int kMaxListDepth = 16;

struct AudioFormat {
  std::uint16_t tag = 0;  // 1 PCM, 2 MS-ADPCM
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;  // samples a second
  std::uint16_t block_align = 0;
  std::uint16_t bits = 0;
  std::uint16_t samples_per_block = 0;     // 0 unless ADPCM
  std::vector<std::int32_t> coefficients;  // empty unless ADPCM
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// Bytes [begin, end) of the file.
struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
  friend bool operator==(const Range&, const Range&) = default;
};

class Movie {
 public:
  // Walks and checks the file; the movie keeps the bytes.
  static Expected<Movie, Error> read(std::vector<std::uint8_t> data);

  const std::vector<std::uint8_t>& data() const { return data_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t microseconds_per_frame() const { return microseconds_per_frame_; }
  const std::string& video_codec() const { return video_codec_; }
  const std::optional<AudioFormat>& audio() const { return audio_; }
  const std::vector<Range>& video_chunks() const { return video_chunks_; }
  const std::vector<Range>& audio_chunks() const { return audio_chunks_; }

  std::size_t frame_count() const { return video_chunks_.size(); }
  double video_duration() const;
  // The compressed bytes of frame i (i below frame_count()).
  std::span<const std::uint8_t> frame(std::size_t i) const;

  // The sound track as signed 16-bit samples, channels interleaved; empty
  // without sound.
  Expected<std::vector<std::int16_t>, Error> pcm() const;
  // The sound track as a WAV file of 16-bit PCM; none without sound.
  Expected<std::optional<std::vector<std::uint8_t>>, Error> wav() const;

 private:
  Movie() = default;
  friend class Walker;

  std::vector<std::uint8_t> data_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t microseconds_per_frame_ = 0;
  std::string video_codec_;
  std::optional<AudioFormat> audio_;
  std::vector<Range> video_chunks_;
  std::vector<Range> audio_chunks_;
};

}  // namespace ov_media::avi
