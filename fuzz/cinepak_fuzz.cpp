// Fuzz target for the Cinepak decoder: a picture size and a run of frames
// (see media_seeds.hpp); every frame decodes or is refused with a text, and
// the picture keeps its size and its opaque alpha. Each input starts on a
// decoder restarted as a new one would start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/cinepak.hpp"
#include "testkit/media_seeds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = ov_test::media_fuzz::read_cinepak_input({data, size});
  // One decoder, restarted for each input as a new one would start: its
  // buffers are allocated once.
  static auto decoder = ov_media::cinepak::Decoder::create(4, 1);
  if (!decoder || !decoder->restart(input.width, input.height)) std::abort();
  for (const auto frame : input.frames) {
    const auto status = decoder->decode(frame);
    if (!status && status.error().description.empty()) std::abort();
  }
  const auto& pixels = decoder->pixels();
  if (pixels.size() != static_cast<std::size_t>(input.width) * static_cast<std::size_t>(input.height) * 4) std::abort();
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 255) std::abort();
  }
  return 0;
}
