// The lines a frame run gives, kept so that two runs of the same frames (from
// the same saved start, in different execution modes) can be compared frame
// by frame. Header only: the comparison has no other dependencies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "util/bytes.hpp"

namespace ovtool {

// One frame as `ovtool step` prints it.
struct FrameLine {
  ov_core::u32 frame = 0;
  ov_core::u64 revision = 0;
  std::string events;  // kept boundary events ("-" for none); they depend on the mode
  std::string sha256;  // the image's digest after the frame
};

// The index of the first line where two runs differ in frame number, revision
// or image digest (the events are not compared: the modes keep different
// ones); nothing when every line is alike. A run that stopped early differs at
// the first line it lacks.
inline std::optional<std::size_t> first_difference(const std::vector<FrameLine>& a, const std::vector<FrameLine>& b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i].frame != b[i].frame || a[i].revision != b[i].revision || a[i].sha256 != b[i].sha256) return i;
  }
  if (a.size() != b.size()) return common;
  return std::nullopt;
}

}  // namespace ovtool
