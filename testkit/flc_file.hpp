// FLIC animations made in code for the movie decoder's tests, fuzz seeds and
// `ovtool movie` examples: a file writer with frames of any chunks, and
// encoders of each chunk type the decoder applies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ov_test::flc {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

// One chunk record: u32 size (header included), u16 type, then the data.
Bytes chunk(std::uint16_t type, const Bytes& data);

// A palette packet: skip that many colours, then set these.
struct ColorPacket {
  std::uint8_t skip = 0;
  std::vector<Rgb> colors;  // 1 to 256; 256 is written as count byte 0
};
// Palette chunks: type 4 (8-bit components) or, with six_bit, type 11.
Bytes color(const std::vector<ColorPacket>& packets, bool six_bit = false);
Bytes black();                                               // type 13
Bytes copy(const Bytes& pixels);                             // type 16, size field exact
Bytes byte_run(const Bytes& pixels, int width, int height);  // type 15
// Deltas from `before` to `after`: type 12 (byte-oriented) and type 7 (word-oriented).
Bytes delta_byte(const Bytes& before, const Bytes& after, int width, int height);
Bytes delta_word(const Bytes& before, const Bytes& after, int width, int height);

// A FLIC file. The header's frame count is the number of frames added
// unless set; the frame-1 position (FLC only) is 128 unless set.
class Writer {
 public:
  Writer(int width, int height, bool fli = false, std::uint32_t speed = 66);
  Writer& frame(const std::vector<Bytes>& chunks);  // a 0xF1FA frame record
  Writer& prefix(const Bytes& data = {});           // a 0xF100 prefix record
  Writer& raw(const Bytes& bytes);                  // any bytes after the records so far
  Writer& type(std::uint16_t type);
  Writer& frame_count(std::uint16_t count);
  Writer& depth(std::uint16_t depth);
  Writer& first_frame_at(std::uint32_t position);  // the header's u32 at 80
  Bytes bytes() const;

 private:
  std::uint16_t type_;
  int width_;
  int height_;
  std::uint32_t speed_;
  std::uint16_t depth_ = 8;
  int frames_ = 0;
  int frame_count_ = -1;
  std::int64_t first_frame_ = -1;
  Bytes body_;
};

// A frame record with a given chunk count field over these chunk bytes.
Bytes frame_record(std::uint16_t chunk_count, const Bytes& chunk_bytes, std::uint16_t type = 0xF1FA);

// A small picture with a recognisable pattern, changed by `step`.
Bytes pattern(int width, int height, int step);
// A palette of 256 distinct colours.
std::vector<ColorPacket> ramp_palette();

// A short movie that uses every chunk type; its frames decode to
// pattern(width, height, k) for k = 0, 1, ... (see flc_test).
Bytes sample_movie(int width, int height, bool fli);

// The seeds of the FLC fuzz target: name -> bytes.
std::map<std::string, Bytes> fuzz_seeds();

}  // namespace ov_test::flc
