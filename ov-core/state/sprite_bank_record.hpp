// A sprite bank loaded into the image: a header with the entry count and the address of the entry table
// (u32 per entry, 0 an empty entry), each entry keeping the address of its pixel block.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::loaded_sprite_bank {

using record::Field;

inline constexpr Field<u16> kCount{0};    // entries in the table
inline constexpr Field<u32> kEntries{4};  // the address of the entry table

}  // namespace ov_core::loaded_sprite_bank

namespace ov_core::loaded_sprite {

using record::Field;

inline constexpr Field<u32> kPixels{8};  // the address of its pixel block, 0 none

}  // namespace ov_core::loaded_sprite
