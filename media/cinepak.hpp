// Cinepak, the vector-quantised video of the movies: one decoder a movie
// keeps the picture and the codebooks of up to 32 strips from frame to
// frame, since inter frames change only parts of both.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/expected.hpp"

namespace ov_media::cinepak {

using ov_common::Expected;
using ov_common::fail;

inline constexpr int kMaxStrips = 32;
inline constexpr int kMaxDimension = 4096;
// A strip's codebook: 256 entries of a 2 × 2 block, four pixels R, G, B, 255.
inline constexpr std::size_t kCodebookBytes = 256 * 16;

// Why a picture size was refused or a frame not decoded.
struct Error {
  std::string description;
  friend bool operator==(const Error&, const Error&) = default;
};

class Decoder {
 public:
  // A black picture of `width` × `height`; refused outside 1 to 4,096 or
  // when the width is not a multiple of 4.
  static Expected<Decoder, Error> create(int width, int height);
  // The decoder as `create` makes it, in the buffers it holds (a caller
  // decoding many movies in turn allocates once); refused, and left as it
  // was, where `create` refuses.
  Expected<void, Error> restart(int width, int height);

  // Decodes one compressed frame into the picture, updating the codebooks.
  // A failed frame leaves whatever it had written.
  Expected<void, Error> decode(std::span<const std::uint8_t> frame);

  int width() const { return width_; }
  int height() const { return height_; }
  // width × height pixels, R, G, B, A (always 255), rows top to bottom.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // The V4 and V1 codebooks of strip s (0 to 31).
  std::span<const std::uint8_t> v4(int strip) const;
  std::span<const std::uint8_t> v1(int strip) const;

 private:
  Decoder(int width, int height);
  class Strip;
  // A black picture of the decoder's size with opaque alpha, codebooks zero.
  void clear();

  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> v4_;  // 32 strips × kCodebookBytes
  std::vector<std::uint8_t> v1_;
};

}  // namespace ov_media::cinepak
