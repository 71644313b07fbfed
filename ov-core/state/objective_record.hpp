// The objective record: one of a mission's 10 objectives, 10 bytes: what the
// player must do (hold structures, make inventions, stay allied ...), the
// kind's parameter and the map zones where it counts.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::objective {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 10;

inline constexpr Field<u8> kKind{0};       // 255 no objective
inline constexpr Field<u16> kParam{2};     // the kind's parameter: a structure type, a count ...
inline constexpr Array<u16, 3> kZones{4};  // the zones where it counts; 255 any

static_assert(kZones.end() <= kSize);

}  // namespace ov_core::objective

// An influence zone: a rectangle of cells, 10 bytes per zone from
// memory_map::kInfluence, that the objectives count in.
namespace ov_core::influence_zone {

using record::Field;

inline constexpr std::uint32_t kSize = 10;

inline constexpr Field<u16> kXMin{0};
inline constexpr Field<u16> kYMin{2};
inline constexpr Field<u16> kXMax{4};
inline constexpr Field<u16> kYMax{6};

static_assert(kYMax.end() <= kSize);

}  // namespace ov_core::influence_zone
