/*
 * Parses an AVI file held in memory into a Movie and hands out its video frames and sound.
 * Movie::read checks the RIFF signature, then a Walker descends the chunk tree once, taking
 * dimensions, codec and audio format from the header chunks and recording where the stream chunks
 * of the movie list lie. Those records are byte ranges into the movie's own copy of the file, so
 * no payload is copied while parsing. Header chunks must come before the movie list, since stream
 * chunks are matched against stream numbers the headers set. The sound is joined and decoded on
 * each call of pcm, which wav wraps.
 */
#include "media/avi.hpp"

#include <cstring>

#include "common/bytes.hpp"
#include "media/adpcm.hpp"
#include "media/wav.hpp"

namespace ov_media::avi {

namespace le = ov_common::le;
namespace {

// Four characters of an id or a code; bytes that are not printable ASCII
// show as '?' so that a message naming them stays readable text.
std::string fourcc(const std::uint8_t* p) {
  std::string s(4, '?');
  for (int i = 0; i < 4; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F) s[static_cast<std::size_t>(i)] = static_cast<char>(p[i]);
  }
  return s;
}

bool is(const std::uint8_t* p, const char* code) { return std::memcmp(p, code, 4) == 0; }

// Lowers the ASCII letters of a alone, so b must already be given in lower case.
bool same_ignoring_case(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// The stream a movie-list chunk belongs to: its first two characters as a
// decimal number.
std::optional<int> stream_of(const std::uint8_t* id) {
  if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return std::nullopt;
  return (id[0] - '0') * 10 + (id[1] - '0');
}

}  // namespace

// Walks the RIFF tree of one file into a Movie.
class Walker {
 public:
  // The data pointer is taken here, so the movie must already hold its bytes and must not resize
  // them during the walk.
  explicit Walker(Movie& movie) : m_(movie), bytes_(movie.data_.data()) {}

  // Both offsets count from the start of the file, and end must not pass the data, because chunk
  // headers are read with no other bound.
  Expected<void, Error> walk(std::uint64_t start, std::uint64_t end, bool in_movie, int depth) {
    std::uint64_t pos = start;
    // The first test is needed because the padding step can leave pos one past end, where the
    // unsigned subtraction would wrap. A tail of fewer than 8 bytes is ignored.
    while (pos < end && end - pos >= 8) {
      const std::uint8_t* id = bytes_ + pos;
      const std::uint64_t size = le::u32_at(id + 4);
      const std::uint64_t d = pos + 8;
      // The sum is done in 64 bits, so a size near 4 GiB cannot wrap past this test. A chunk must
      // fit in the list that holds it, not just in the file.
      if (d + size > end) return fail(Error{"bloco " + fourcc(id) + " truncado"});
      const std::uint8_t* data = bytes_ + d;

      if (is(id, "LIST") || is(id, "RIFF")) {
        if (size < 4) return fail(Error{"lista vazia"});
        if (depth >= kMaxListDepth) return fail(Error{"listas aninhadas demais"});
        // The 4 bytes of list type are skipped. Once inside movi the flag passes down, so chunks
        // in lists nested there still count as stream chunks.
        auto inner = walk(d + 4, d + size, in_movie || is(data, "movi"), depth + 1);
        if (!inner) return inner;
      } else if (in_movie) {
        take_stream_chunk(id, Range{static_cast<std::size_t>(d), static_cast<std::size_t>(d + size)});
      } else {
        auto header = take_header_chunk(id, data, size);
        if (!header) return header;
      }
      // Chunks start on even offsets and the size leaves out the pad byte: 5 bytes of data at
      // offset 20 put the next chunk at 26.
      pos = d + size + (size & 1);
    }
    return {};
  }

  bool has_video() const { return video_stream_.has_value(); }

 private:
  void take_stream_chunk(const std::uint8_t* id, Range range) {
    const std::optional<int> stream = stream_of(id);
    if (!stream) return;
    // An unset stream number equals no number, so chunks met before their stream's format are
    // dropped.
    if (*stream == video_stream_ && id[2] == 'd' && (id[3] == 'c' || id[3] == 'b')) {
      m_.video_chunks_.push_back(range);
    } else if (*stream == audio_stream_ && id[2] == 'w' && id[3] == 'b') {
      m_.audio_chunks_.push_back(range);
    }
  }

  Expected<void, Error> take_header_chunk(const std::uint8_t* id, const std::uint8_t* d, std::uint64_t size) {
    if (is(id, "avih")) {
      // These dimensions are provisional: the video stream's format, coming later, replaces them.
      if (size >= 40) {
        m_.microseconds_per_frame_ = le::u32_at(d);
        m_.width_ = le::u32_at(d + 32);
        m_.height_ = le::u32_at(d + 36);
      }
    } else if (is(id, "strh")) {
      // A header too short to name its type still takes a stream number.
      stream_types_.push_back(size >= 8 ? fourcc(d) : std::string());
    } else if (is(id, "strf") && !stream_types_.empty()) {
      // A format chunk describes the latest stream header, whose number is its position: after two
      // headers this gives stream 1.
      const int stream = static_cast<int>(stream_types_.size()) - 1;
      const std::string& type = stream_types_.back();
      // The first video stream wins and later ones are ignored. The 20 bytes cover the codec code
      // at offset 16.
      if (type == "vids" && !video_stream_ && size >= 20) {
        video_stream_ = stream;
        m_.width_ = le::u32_at(d + 4);
        m_.height_ = le::u32_at(d + 8);
        m_.video_codec_ = fourcc(d + 16);
      } else if (type == "auds" && !audio_stream_ && size >= 16) {
        audio_stream_ = stream;
        return take_audio_format(d, size);
      }
    }
    return {};
  }

  // The caller has checked for the 16 bytes read up front. ADPCM needs more: 7 coefficient pairs
  // take 22 + 28 = 50 bytes.
  Expected<void, Error> take_audio_format(const std::uint8_t* d, std::uint64_t size) {
    AudioFormat f;
    f.tag = le::u16_at(d);
    f.channels = le::u16_at(d + 2);
    f.rate = le::u32_at(d + 4);
    f.block_align = le::u16_at(d + 12);
    f.bits = le::u16_at(d + 14);
    if (f.tag == 2) {
      if (size < 22) return fail(Error{"formato ADPCM incompleto"});
      f.samples_per_block = le::u16_at(d + 18);
      const std::uint64_t pairs = le::u16_at(d + 20);
      if (pairs == 0 || size < 22 + 4 * pairs) return fail(Error{"coeficientes ADPCM ausentes"});
      f.coefficients.reserve(2 * pairs);
      for (std::uint64_t i = 0; i < 2 * pairs; ++i) {
        // Coefficients are signed 16-bit values, so the word 0xFF00 becomes -256.
        f.coefficients.push_back(static_cast<std::int16_t>(le::u16_at(d + 22 + 2 * i)));
      }
    }
    m_.audio_ = std::move(f);
    return {};
  }

  Movie& m_;
  const std::uint8_t* bytes_;
  std::vector<std::string> stream_types_;  // by stream number, in the order of their headers
  std::optional<int> video_stream_;
  std::optional<int> audio_stream_;
};

Expected<Movie, Error> Movie::read(std::vector<std::uint8_t> data) {
  if (data.size() < 12 || !is(data.data(), "RIFF") || !is(data.data() + 8, "AVI ")) {
    return fail(Error{"não é um AVI"});
  }
  Movie movie;
  movie.data_ = std::move(data);
  // The RIFF size leaves out its own 8-byte header. Taking the smaller of this and the real length
  // keeps the walk inside the buffer, and bytes after the RIFF chunk are not read.
  const std::uint64_t riff_end = static_cast<std::uint64_t>(le::u32_at(movie.data_.data() + 4)) + 8;
  const std::uint64_t end = std::min<std::uint64_t>(riff_end, movie.data_.size());

  Walker walker(movie);
  auto walked = walker.walk(12, end, false, 0);
  if (!walked) return fail(walked.error());

  if (!walker.has_video() || movie.video_chunks_.empty()) return fail(Error{"sem trilha de vídeo"});
  if (!same_ignoring_case(movie.video_codec_, "cvid")) {
    return fail(Error{"codec de vídeo " + movie.video_codec_ + " não suportado"});
  }
  // Cinepak codes pictures in 4 x 4 blocks, hence the width rule.
  if (movie.width_ < 1 || movie.width_ > kMaxDimension || movie.width_ % 4 != 0 || movie.height_ < 1 ||
      movie.height_ > kMaxDimension || movie.microseconds_per_frame_ < 1) {
    return fail(Error{"dimensões inválidas"});
  }
  if (movie.audio_) {
    const AudioFormat& a = *movie.audio_;
    if ((a.channels != 1 && a.channels != 2) || a.rate == 0) return fail(Error{"áudio inválido"});
    const bool pcm16 = a.tag == 1 && a.bits == 16;
    // A block must hold at least its header, 7 bytes a channel, or adpcm::decode would refuse the
    // track later.
    const bool adpcm4 = a.tag == 2 && a.bits == 4 && a.block_align >= adpcm::header_bytes(a.channels);
    if (!pcm16 && !adpcm4) return fail(Error{"formato de áudio " + std::to_string(a.tag) + " não suportado"});
  }
  return movie;
}

double Movie::video_duration() const {
  return static_cast<double>(frame_count()) * static_cast<double>(microseconds_per_frame_) / 1000000.0;
}

// The span points into the movie's data and must not outlive it. An index out of range throws from
// at().
std::span<const std::uint8_t> Movie::frame(std::size_t i) const {
  const Range r = video_chunks_.at(i);
  return std::span<const std::uint8_t>(data_).subspan(r.begin, r.size());
}

// A movie without sound gives an empty vector, not an error.
Expected<std::vector<std::int16_t>, Error> Movie::pcm() const {
  std::vector<std::int16_t> samples;
  if (!audio_) return samples;
  std::size_t total = 0;
  for (const Range& r : audio_chunks_) total += r.size();
  if (audio_->tag == 1) {
    samples.reserve(total / 2);
    // Pairs of bytes over the joined chunks; an odd last byte is dropped.
    int pending = -1;
    // The pending low byte survives from chunk to chunk: chunks of 3 and 5 bytes give 4 samples,
    // the second one straddling the border.
    for (const Range& r : audio_chunks_) {
      for (std::size_t i = r.begin; i < r.end; ++i) {
        if (pending < 0) {
          pending = data_[i];
        } else {
          samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(pending | (data_[i] << 8))));
          pending = -1;
        }
      }
    }
    return samples;
  }
  std::vector<std::uint8_t> joined;
  joined.reserve(total);
  // The decoder steps by block_align from the first byte it gets, so the chunks are made
  // contiguous and a block may span two of them.
  for (const Range& r : audio_chunks_)
    joined.insert(joined.end(), data_.begin() + static_cast<std::ptrdiff_t>(r.begin),
                  data_.begin() + static_cast<std::ptrdiff_t>(r.end));
  adpcm::Format f;
  f.channels = audio_->channels;
  f.block_align = audio_->block_align;
  f.samples_per_block = audio_->samples_per_block;
  f.coefficients = audio_->coefficients;
  return adpcm::decode(joined, f);
}

// Success with an empty optional means the movie has no sound; an error means the sound could not
// be decoded or is too long.
Expected<std::optional<std::vector<std::uint8_t>>, Error> Movie::wav() const {
  if (!audio_) return std::optional<std::vector<std::uint8_t>>();
  auto samples = pcm();
  if (!samples) return fail(samples.error());
  // The header counts the data bytes in 32 bits.
  if (samples->size() > (0xFFFFFFFFull - 36) / 2) return fail(Error{"trilha de áudio grande demais"});
  return std::optional<std::vector<std::uint8_t>>(wav::file(*samples, audio_->channels, audio_->rate));
}

}  // namespace ov_media::avi
