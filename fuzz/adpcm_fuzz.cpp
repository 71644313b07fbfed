// Fuzz target for the MS-ADPCM decoder: a format and a track (see
// media_seeds.hpp); the track decodes into at most two samples a byte, or
// is refused with a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/adpcm.hpp"
#include "testkit/media_seeds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ov_test::media_fuzz::AdpcmInput input;
  if (!ov_test::media_fuzz::read_adpcm_input({data, size}, input)) return 0;
  const auto samples = ov_media::adpcm::decode(input.track, input.format);
  if (!samples) {
    if (samples.error().description.empty()) std::abort();
    return 0;
  }
  if (samples->size() > 2 * input.track.size()) std::abort();
  return 0;
}
