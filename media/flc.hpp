// FLIC animations (FLC, and the older FLI): the movies of the legacy game's
// events and credits. The whole file is held in memory and decoded frame by
// frame into one 8-bit picture with its 256-colour palette; each frame
// changes the picture of the frame before. Pacing belongs to the caller,
// which reads delay_ms().
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/expected.hpp"

namespace ov_media::flc {

using ov_common::Expected;
using ov_common::fail;

inline constexpr std::size_t kHeaderBytes = 128;
inline constexpr std::uint16_t kTypeFli = 0xAF11;
inline constexpr std::uint16_t kTypeFlc = 0xAF12;
inline constexpr std::uint16_t kFrameType = 0xF1FA;
inline constexpr std::uint16_t kPrefixType = 0xF100;
inline constexpr int kMaxWidth = 800;
inline constexpr int kMaxHeight = 600;
inline constexpr std::size_t kPaletteBytes = 768;
// The largest movie file read (FLIC or AVI): above every movie of the game,
// and refused from its size before a byte is read.
inline constexpr std::uint64_t kMovieFileLimit = std::uint64_t{512} << 20;
// The game's 800 x 600 surface of palette indices, into which a picture is pasted.
inline constexpr std::size_t kSurfaceBytes = 800 * 600;

// The chunk types this decoder applies; every other chunk is skipped.
enum ChunkType : std::uint16_t {
  kColor256 = 4,    // palette, 8-bit components
  kDeltaWord = 7,   // word-oriented delta (FLC)
  kColor64 = 11,    // palette, 6-bit components (FLI)
  kDeltaByte = 12,  // byte-oriented delta (FLI)
  kBlack = 13,      // every pixel 0
  kByteRun = 15,    // run-length coded whole picture
  kCopy = 16,       // uncompressed whole picture
};

// Why a movie could not be opened or a frame not decoded.
struct Error {
  std::string description;
  friend bool operator==(const Error&, const Error&) = default;
};

class Decoder {
 public:
  // Parses the header of a whole file; the picture and palette start all 0.
  static Expected<Decoder, Error> open(std::vector<std::uint8_t> data);
  // Reads a whole file, then as open(); a read failure names the file and the system's reason.
  static Expected<Decoder, Error> open_file(const std::string& path);

  // Decodes the next frame into the picture and the palette. On failure the
  // frame is not counted and the picture may hold part of it.
  Expected<void, Error> next();
  // Back to the first frame; the picture and the palette stay as they are.
  void rewind();
  // Pastes the picture centred into the surface; the rest of it is left alone.
  void composite(std::span<std::uint8_t, kSurfaceBytes> surface) const;

  bool fli() const { return fli_; }
  int frames() const { return frames_; }  // the header's frame count
  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t speed() const { return speed_; }  // as the header holds it
  double delay_ms() const { return delay_ms_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }    // width x height, row by row
  const std::vector<std::uint8_t>& palette() const { return palette_; }  // 256 RGB triples
  void set_palette(std::span<const std::uint8_t, kPaletteBytes> palette);
  bool palette_changed() const { return palette_changed_; }  // by the frame decoded last
  int shown() const { return shown_; }                       // frames decoded since opening or the last rewind
  std::size_t offset() const { return offset_; }             // of the next frame in the file
  std::size_t first_frame() const { return first_frame_; }

 private:
  Decoder() = default;
  Expected<void, std::string> decode_chunk(std::uint16_t type, std::span<const std::uint8_t> chunk);
  Expected<void, std::string> color(std::span<const std::uint8_t> chunk, bool six_bit);
  Expected<void, std::string> delta_word(std::span<const std::uint8_t> chunk);
  Expected<void, std::string> delta_byte(std::span<const std::uint8_t> chunk);
  Expected<void, std::string> byte_run(std::span<const std::uint8_t> chunk);

  std::vector<std::uint8_t> data_;
  bool fli_ = false;
  int frames_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::uint32_t speed_ = 0;
  double delay_ms_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> palette_;
  bool palette_changed_ = false;
  int shown_ = 0;
  std::size_t offset_ = 0;
  std::size_t first_frame_ = 0;
};

}  // namespace ov_media::flc
