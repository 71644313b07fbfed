// A census as `ovtool census` prints it: one JSON object, keys sorted, with
// the frame it was taken after, the image's digest and the most projectiles
// in flight after any frame of the run besides the census's own counts.
// Count maps are keyed by the number written in decimal; the monsters'
// resource, elimination, research and spell entries are null.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "util/bytes.hpp"
#include "world/census.hpp"

namespace ovtool {

nlohmann::json census_json(const ov_core::census::Census& census, ov_core::u32 frame, const std::string& digest,
                           ov_core::u32 projectiles_most);

}  // namespace ovtool
