// Fuzz target for the executable reader: any bytes give a one-region legacy
// image or an error, never a crash or a read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mission/mission_boot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = ov_core::mission_boot::image(ov_core::ByteView(data, size));
  if (image.has_value()) {
    if (image->region_count() != 1 || image->region_length(ov_core::mission_boot::kImageBase) !=
                                          std::optional<std::size_t>(ov_core::mission_boot::kImageSize)) {
      std::abort();
    }
  } else if (image.error().display().empty()) {
    std::abort();
  }
  return 0;
}
