// Fuzz target for the movie reader: any bytes are refused with a text or read
// into a movie whose chunk ranges lie inside the file, whose size is one the
// Cinepak decoder accepts, and whose sound track decodes or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/avi.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto movie = ov_media::avi::Movie::read(std::vector<std::uint8_t>(data, data + size));
  if (!movie) {
    if (movie.error().description.empty()) std::abort();
    return 0;
  }
  if (movie->frame_count() == 0 || movie->width() == 0 || movie->width() > 4096 || movie->width() % 4 != 0 ||
      movie->height() == 0 || movie->height() > 4096) {
    std::abort();
  }
  for (const auto* list : {&movie->video_chunks(), &movie->audio_chunks()}) {
    for (const auto& r : *list) {
      if (r.begin > r.end || r.end > size) std::abort();
    }
  }
  const auto wav = movie->wav();
  if (wav && wav->has_value() != movie->audio().has_value()) std::abort();
  return 0;
}
