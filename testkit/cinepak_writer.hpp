// A small Cinepak encoder for test movies: frames are written from a plan of
// codebooks and block choices (no picture analysis), so a test says exactly
// which entries and vectors a frame carries. The raw pieces (chunk, strip,
// frame) are there too for frames that are broken on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace ov_test::cinepak {

using Bytes = std::vector<std::uint8_t>;

// One codebook entry: four luma values (top-left, top-right, bottom-left,
// bottom-right) and, for colour, the chroma pair.
struct Entry {
  std::array<std::uint8_t, 4> y{};
  std::int8_t u = 0;
  std::int8_t v = 0;
};

struct Codebook {
  bool v1 = false;         // V1 book, else V4
  bool grey = false;       // entries of 4 bytes (luma only)
  bool selective = false;  // flag words say which entries follow
  // Full books write the entries in order as entries 0, 1, ...; selective
  // books write the listed indices (ascending) and keep the others.
  std::vector<std::pair<int, Entry>> entries;
};

enum class Vectors : std::uint8_t { kKey = 0x30, kInter = 0x31, kAllV1 = 0x32 };

struct Block {
  enum Kind : std::uint8_t { kSkip, kV1, kV4 };
  Kind kind = kV1;
  std::array<std::uint8_t, 4> index{};
  static Block skip() { return {kSkip, {}}; }
  static Block v1(std::uint8_t i) { return {kV1, {i, 0, 0, 0}}; }
  static Block v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return {kV4, {a, b, c, d}}; }
};

struct Strip {
  std::uint16_t height = 0;
  std::vector<Codebook> codebooks;
  Vectors vectors = Vectors::kKey;
  std::vector<Block> blocks;  // row of blocks by row, left to right
};

struct Frame {
  bool keep_codebooks = false;  // frame flag bit 0
  std::uint16_t width = 0;      // written in the header, not read back
  std::uint16_t height = 0;
  std::vector<Strip> strips;
};

// Raw pieces: a chunk (id, 24-bit size with its header, data); a strip
// (12-byte header declaring `height`, and `width` as its right edge for
// other decoders, then the chunks); a frame (10-byte header with `flags`
// and the strip count, then the strips).
Bytes chunk(std::uint8_t id, const Bytes& data);
Bytes strip(std::uint16_t height, const std::vector<Bytes>& chunks, std::uint16_t width = 0);
Bytes frame(std::uint8_t flags, std::uint16_t strip_count, const std::vector<Bytes>& strips);

Bytes codebook_chunk(const Codebook& book);
Bytes vector_chunk(Vectors kind, const std::vector<Block>& blocks);
Bytes encode(const Frame& frame);

// A key frame of `width` × `height` in `strips` strips, each with full V4
// and V1 colour books of 256 varied entries and a mix of V4 and V1 blocks.
Frame busy_key_frame(int width, int height, int strips);
// An inter frame over the same picture: every fourth block changes, half of
// them through a selective update of eight V1 entries.
Frame busy_inter_frame(int width, int height, int strips);

}  // namespace ov_test::cinepak
