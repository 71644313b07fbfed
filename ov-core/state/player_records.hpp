// The records each player has: its alliance record (who it is, whom it is allied with and how it feels
// about the others), its two rows of offer bags (what its structures and its units offer: recruits, goods,
// spells, the structures a builder may build) and its resource stock.
#pragma once

#include <cstdint>

#include "state/bag_record.hpp"
#include "state/record_field.hpp"

// The alliance record: 20 bytes per player 0..4, five records one after the
// other from the address held at memory_map::kPlayerRecordsCurrent (those of the game under way) or
// at memory_map::kPlayerRecordsStored (those kept between missions).
namespace ov_core::alliance {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 20;
inline constexpr std::uint32_t kRecords = 5;

inline constexpr Field<u8> kPlayer{0};           // the player's own number
inline constexpr Field<u8> kPlayerType{1};       // 1 a human at this machine, 2 a computer player
inline constexpr Field<u8> kAllies{6};           // bit q set: allied with player q
inline constexpr Array<i16, 4> kSympathies{12};  // sympathy towards player q, kept within -50 and 50

static_assert(kSympathies.end() <= kSize);

}  // namespace ov_core::alliance

// The structure offer bags: 2,288 bytes per player 0..3 at memory_map::kTechnologyBags + 2,288 ×
// player, one bag record for each structure type 0..21 saying what a
// structure of that type offers the player (the icons of its panel, the
// goods of an upgrade at type 15, the units a hangar misses at type 8).
namespace ov_core::offer_bags {

inline constexpr std::uint32_t kBags = 22;
inline constexpr std::uint32_t kSize = kBags * bag::kSize;

// The bag of structure type `type` (below kBags: the caller checks).
constexpr record::Nested<bag::kSize> of(std::uint32_t type) { return {bag::kSize * type}; }

static_assert(kSize == 2288);

}  // namespace ov_core::offer_bags

// The unit offer bags: 2,704 bytes per player 0..3, behind the u32 at
// memory_map::kBagBlockTable + 4 × player of the table whose address memory_map::kBagBlockTable holds; one bag
// record for each unit type 0..25 saying what a unit of that type offers
// (the structures a builder of type 7 may build, the resources of type 8, the
// spells of a caster of type 4).
namespace ov_core::unit_offer_bags {

inline constexpr std::uint32_t kBags = 26;
inline constexpr std::uint32_t kSize = kBags * bag::kSize;

// The bag of unit type `type` (below kBags: the caller checks).
constexpr record::Nested<bag::kSize> of(std::uint32_t type) { return {bag::kSize * type}; }

static_assert(kSize == 2704);

}  // namespace ov_core::unit_offer_bags

// A player's order slot: 10 bytes at the address memory_map::kOrderSlots
// holds for the player, the order the input code gives and the order step
// takes: its tag (OrderTag) and four words.
namespace ov_core::order_slot {

using record::Array;
using record::Field;

inline constexpr std::uint32_t kSize = 10;

inline constexpr Field<u16> kTag{0};
inline constexpr Array<u16, 4> kWords{2};

static_assert(kWords.end() == kSize);

}  // namespace ov_core::order_slot

// The player stock: 32 bytes per player 0..3 at memory_map::kPlayerStock + 32 × player, one
// 8-byte slot for each resource k at + 8 × k (the computer players number the
// resources their own way: their 0, 1 and 2 are slots 1, 2 and 0). Deliveries
// credit a slot's amount, costs are compared with it, debits take from both
// counters.
namespace ov_core::stock {

using record::Field;

inline constexpr std::uint32_t kSlotSize = 8;
inline constexpr std::uint32_t kSlots = 4;
inline constexpr std::uint32_t kPlayerSize = kSlots * kSlotSize;

inline constexpr Field<u16> kReserve{0};  // the reserve counter the computer players keep
inline constexpr Field<u16> kAmount{2};   // the player's amount of the resource
inline constexpr Field<u16> kShown{4};    // the amount the panel shows
inline constexpr Field<u8> kRolling{6};   // bit j set while the panel's digit j rolls

// The slot of resource `resource` in a player's 32 bytes (below kSlots: the caller checks).
constexpr std::uint32_t slot(std::uint32_t resource) { return kSlotSize * resource; }

static_assert(kRolling.end() <= kSlotSize && kPlayerSize == 32);

}  // namespace ov_core::stock
