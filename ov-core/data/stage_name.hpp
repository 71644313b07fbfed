// The stage file names of the campaign: "MONDE" + two digits + an optional
// variant letter + ".ETA". Every reader of a stage file checks its name here
// before any file is opened.
#pragma once

#include <cstdint>

#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::stage_name {

inline constexpr std::uint8_t kLastMission = 25;

// A validated stage file name: "MONDE" + two digits + optional variant + ".ETA".
struct Stage {
  bool has_variant = false;
  std::uint8_t variant = 0;  // A = 0, B = 1, ...
  std::uint8_t mission = 0;  // 1 to 25

  // Accepts exactly the campaign's 38 stage names, in any letter case; every
  // other name (paths, dots, other missions or variants) is refused before any
  // file is opened.
  static Result<Stage> parse(ByteView name);

  friend bool operator==(const Stage&, const Stage&) = default;
};

// How many variants mission `mission` has (letters A onwards): four for
// mission 9, three for missions 10, 12 and 17, none for the others.
std::uint8_t variant_count(std::uint8_t mission);

}  // namespace ov_core::stage_name
