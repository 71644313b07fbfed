/*
 * Rebuilds the bag that tells what one player's structures of a given type offer. A fixed table
 * gives the bag's capacity and candidate units, the player's technology and spell flags in game
 * memory filter them, and a few types add spells or a structure. The surviving entries are
 * collected first and then written over the old bag in one pass.
 */
#include "research/technology_bags.hpp"

#include <array>
#include <vector>

#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "util/fatal.hpp"

namespace ov_core::technology_bags {

namespace {

using memory::MemoriaJogo;
using Entry = std::pair<std::uint8_t, std::uint16_t>;

constexpr std::uint32_t kPlayers = 4;

// One row of the technology table: the unit types a structure type offers.
struct Row {
  std::uint8_t type;
  std::uint16_t capacity;
  std::array<std::uint8_t, 5> units;
  // Number of leading units that count; the rest is padding. Zero cannot mark the end because it
  // is also a unit type, as the first row shows.
  std::uint8_t unit_count;
};
constexpr Row kRows[] = {
    {1, 4, {0, 1, 2, 8, 0}, 4},
    {2, 4, {5, 6, 7, 0, 0}, 3},
    {3, 3, {}, 0},
    {5, 5, {11, 12, 13, 14, 15}, 5},
    {6, 5, {}, 0},
    {13, 2, {3, 25, 0, 0, 0}, 2},
    {15, 2, {4, 0, 0, 0, 0}, 1},
    {16, 1, {10, 0, 0, 0, 0}, 1},
    {18, 1, {16, 0, 0, 0, 0}, 1},
    {20, 2, {4, 0, 0, 0, 0}, 1},
};

}  // namespace

Status bag(MemoriaJogo& mem, std::uint32_t bag_address, std::uint16_t capacity, std::span<const Entry> entries) {
  if (entries.size() > bag::kEntries) fatal("technology bag with more than 30 entries");
  OV_TRY(memory_map::bag_reset(mem, bag_address));
  OV_TRY(mem.put(bag_address, bag::kCapacity, capacity));
  // The count is read back each pass and serves as the slot index: with a count of 3, the code
  // goes to byte 3 and the value to byte 6 of their arrays.
  for (const auto& [code, value] : entries) {
    OV_ASSIGN(const std::uint16_t count, mem.get(bag_address, bag::kCount));
    OV_ASSIGN(const std::uint16_t load, mem.get(bag_address, bag::kLoad));
    OV_TRY(mem.put(bag_address, bag::kLoad, static_cast<std::uint16_t>(load + 1)));
    OV_TRY(mem.set_u8(bag_address + bag::kCodes.offset + count, code));
    OV_TRY(mem.set_u16(bag_address + bag::kValues.offset + 2u * count, value));
    OV_TRY(mem.put(bag_address, bag::kCount, static_cast<std::uint16_t>(count + 1)));
  }
  return {};
}

Status technology(MemoriaJogo& mem, std::uint8_t player, std::uint8_t type) {
  if (player >= kPlayers) return {};
  const Row* row = nullptr;
  for (const Row& r : kRows) {
    if (r.type == type) row = &r;
  }
  if (row == nullptr) return {};
  // Collected before the bag is touched, so a failed flag read leaves its old contents in place.
  std::vector<Entry> entries;
  for (std::uint32_t k = 0; k < row->unit_count; ++k) {
    const std::uint8_t unit_type = row->units[k];
    OV_ASSIGN(const std::uint8_t offered, mem.u8(memory_map::kUnitTechnology + unit_type::kTypes * player + unit_type));
    if (offered != 0) entries.emplace_back(kCodeUnit, unit_type);
  }
  if (type == 6) {
    for (std::uint8_t spell = 0; spell < 5; ++spell) {
      OV_ASSIGN(const std::uint8_t offered, mem.u8(memory_map::kOfferedSpells + 5u * player + spell));
      OV_ASSIGN(const std::uint8_t known, mem.u8(memory_map::kKnownSpells + 5u * player + spell));
      if (offered != 0 && known == 0) entries.emplace_back(kCodeSpell, spell);
    }
  } else if (type == 15) {
    OV_ASSIGN(const std::uint8_t type20,
              mem.u8(memory_map::kStructureTechnology + structure_type::kTypes * player + 20));
    if (type20 != 0) entries.emplace_back(kCodeStructure, 20);
  } else if (type == 20) {
    // Added without a flag check; 5 lies outside the spells 0 to 4 read for type 6.
    entries.emplace_back(kCodeSpell, 5);
  }
  // Reached with no entries too, which empties the bag: type 3 always ends with capacity 3 and
  // nothing offered.
  return bag(mem, technology_bag(player, type), row->capacity, entries);
}

}  // namespace ov_core::technology_bags
