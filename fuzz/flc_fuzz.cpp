// Fuzz target for the movie decoder: the input is a whole FLC or FLI file.
// Any input opens and decodes frame after frame until it fails or its frames
// run out, never reading or writing outside the file, the picture or the
// palette; a failure always has a text and leaves the frame uncounted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/flc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto opened = ov_media::flc::Decoder::open(std::vector<std::uint8_t>(data, data + size));
  if (!opened) {
    if (opened.error().description.empty()) std::abort();
    return 0;
  }
  auto& movie = *opened;
  if (movie.pixels().size() != static_cast<std::size_t>(movie.width()) * static_cast<std::size_t>(movie.height())) {
    std::abort();
  }
  // Twice the frame count, as a player looping past the end would, with a rewind between.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < movie.frames() && n < 64; ++n) {
      const int shown = movie.shown();
      const auto r = movie.next();
      if (!r) {
        if (r.error().description.empty() || movie.shown() != shown) std::abort();
        break;
      }
      if (movie.shown() != shown + 1 || movie.offset() > size) std::abort();
    }
    movie.rewind();
  }
  static std::vector<std::uint8_t> surface(ov_media::flc::kSurfaceBytes);
  movie.composite(std::span<std::uint8_t, ov_media::flc::kSurfaceBytes>(surface.data(), surface.size()));
  return 0;
}
