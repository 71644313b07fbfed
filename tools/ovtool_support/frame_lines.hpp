// The lines a frame run gives, and the comparison of two runs of the same
// frames (from the same saved start, in different execution modes) frame by
// frame. Header only: the comparison needs nothing but the image.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ovtool {

// One frame as `ovtool step` prints it.
struct FrameLine {
  ov_core::u32 frame = 0;
  ov_core::u64 revision = 0;
  std::string events;  // kept boundary events ("-" for none); they depend on the mode
  std::string sha256;  // the image's digest after the frame
};

// Whether two images have the same regions (bases and lengths) with the same
// bytes: what equal image digests stand for, found without taking them.
inline bool same_regions(const ov_core::memory::MemoriaJogo& a, const ov_core::memory::MemoriaJogo& b) {
  const auto left = a.blocks();
  const auto right = b.blocks();
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto& [base, bytes] = left[i];
    if (right[i].first != base ||
        !std::equal(bytes.begin(), bytes.end(), right[i].second.begin(), right[i].second.end())) {
      return false;
    }
  }
  return true;
}

}  // namespace ovtool
