// The JSON summary of a game's image that `ovtool load`, `start` and `menu`
// print: map size, living units and standing structures by owner and type,
// path regions, the number of memory regions and the image's digest.
#pragma once

#include <optional>
#include <string>

#include "state/memory.hpp"

namespace ovtool {

struct WorldSummary {
  unsigned width = 0;
  unsigned height = 0;
  std::string units;         // {"owner": {"total": n, "by_type": {"type": n, ...}}, ...}
  std::string structures;    // the same for structures
  std::string path_regions;  // a number, or null when the path map cannot be read
  std::size_t regions = 0;
  std::string sha256;
};

// Nothing, with `error` set, when the image's tables cannot be read.
std::optional<WorldSummary> summarize(const ov_core::memory::MemoriaJogo& mem, std::string& error);

// "map": {...}, "units": ..., "structures": ..., "path_regions": ..., "regions": n, "sha256": "..."
std::string summary_fields(const WorldSummary& s);

}  // namespace ovtool
