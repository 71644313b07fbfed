// Any bytes as TEXTES.TXT: loading succeeds with at most `capacity` messages
// of at most 254 bytes, or gives its error and leaves the image unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/text.hpp"
#include "state/memory_map.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace text = ov_core::text;
  constexpr std::uint16_t kCapacity = 32;
  ov_core::memory::MemoriaJogo image;
  // Small regions around the legacy globals the loader reads and writes.
  bool ok = static_cast<bool>(image.declare(ov_core::memory_map::kMessageCount, ov_core::Bytes(2, 0))) &&
            image.declare(ov_core::memory_map::kTextTablePointer, ov_core::Bytes(4, 0)) &&
            image.declare(ov_core::memory_map::kAllocationTotal, ov_core::Bytes(4, 0)) &&
            image.declare(ov_core::memory_map::kLoadWord1, ov_core::Bytes(8, 0)) &&
            image.set_u16(ov_core::memory_map::kMessageCount, kCapacity);
  if (!ok) std::abort();

  const auto before = image;
  const auto result = text::init_langue(image, ov_core::ByteView(data, size), text::kLanguagePtBr);
  if (!result) {
    if (!(image == before)) std::abort();
    return 0;
  }
  const auto count = image.u16(ov_core::memory_map::kMessageCount);
  if (!count || *count > kCapacity) std::abort();
  for (std::uint32_t m = 0; m < *count; ++m) {
    const auto address = text::get(image, m);
    if (!address) std::abort();
    std::uint32_t length = 0;
    for (;;) {
      const auto c = image.u8(*address + length);
      if (!c) std::abort();
      if (*c == 0) break;
      if (++length > 254) std::abort();
    }
  }
  return 0;
}
