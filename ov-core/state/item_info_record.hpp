// The market item record: the 6 bytes at memory_map::kItemInfo that follow the item whose
// animated number the market screen shows: whether one is shown, whether it
// was taken back, the table side and mode it belongs to, its tick and the item.
#pragma once

#include <cstdint>

#include "state/record_field.hpp"

namespace ov_core::item_info {

using record::Field;

inline constexpr std::uint32_t kSize = 6;

inline constexpr Field<u8> kActive{0};     // not 0 while an item's number is shown
inline constexpr Field<u8> kTakenBack{1};  // not 0 once the item was taken back
inline constexpr Field<u8> kSide{2};       // the table side of the item
inline constexpr Field<u8> kMode{3};       // the list mode it was shown in
inline constexpr Field<u8> kTick{4};       // ticks shown so far
inline constexpr Field<u8> kItem{5};       // the item

static_assert(kItem.end() == kSize);

}  // namespace ov_core::item_info
