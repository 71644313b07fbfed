#include "support/fixture.hpp"

#include <cstdio>
#include <cstdlib>

namespace ov_test {

Bytes filled(std::size_t size, u8 fill) { return Bytes(size, fill); }

ov_core::memory::MemoriaJogo image_with(std::initializer_list<std::pair<u32, std::size_t>> regions) {
  ov_core::memory::MemoriaJogo image;
  for (const auto& [base, size] : regions) {
    auto r = image.declare(base, filled(size));
    if (!r) {
      std::fprintf(stderr, "fixture: %s\n", r.error().display().c_str());
      std::abort();
    }
  }
  return image;
}

}  // namespace ov_test
