// The stage body of MissionLoad: the terrain layers, starting resources, map
// size and view origin, structures and units of the stage file, then the
// auxiliary blocks, placement, the load tail, the computer players and the
// market.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ai/ai_setup.hpp"
#include "mission/mission_aux.hpp"
#include "mission/mission_load.hpp"
#include "mission/mission_tail.hpp"
#include "mission/mission_terrain.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::mission_load {

using memory_map::fill;
using memory_map::unit_record;
using memory_map::unit_type_record;

namespace {

using memory::MemoriaJogo;

// --- Unit block globals ----------------------------------------------------------------
constexpr std::uint32_t kSelectionCounts[4] = {memory_map::kSelectionLists, memory_map::kSelectionLists + 0x200,
                                               memory_map::kSelectionLists + 0x400,
                                               memory_map::kSelectionLists + 0x600};  // u16
using memory_map::kTheftChance;
constexpr std::uint8_t kValue4E19BC = 50;
constexpr std::uint8_t kTerrainSack = 54;  // a class that becomes a sack cell
constexpr std::uint8_t kTerrainSackCell = 66;

// Class 54 becomes a sack cell (66) with 1 in the object map.
Status fix_terrain(MemoriaJogo& mem) {
  OV_ASSIGN(const std::uint32_t classes_at, mem.u32(memory_map::kClassMap));
  OV_ASSIGN(const std::uint32_t objects_at, mem.u32(memory_map::kObjectMap));
  OV_ASSIGN(const ByteView class_view, mem.read(classes_at, kMapCells));
  OV_TRY(mem.read(objects_at, kMapCells));
  // Most stages have no sack class: one scan, nothing copied.
  const void* found = std::memchr(class_view.data(), kTerrainSack, class_view.size());
  if (found == nullptr) return {};
  const auto first = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - class_view.data());
  Bytes classes(class_view.begin(), class_view.end());
  OV_ASSIGN(Bytes objects, mem.read_copy(objects_at, kMapCells));
  for (std::size_t i = first; i < kMapCells; ++i) {
    if (classes[i] != kTerrainSack) continue;
    classes[i] = kTerrainSackCell;
    objects[i] = 1;
  }
  OV_TRY(mem.write(classes_at, classes));
  return mem.write(objects_at, objects);
}

// Both amounts of resource kinds 1, 2 and 0 for players 0 to 3.
Status starting_resources(MemoriaJogo& mem, Reader& reader) {
  for (const std::uint8_t kind : kStageResourceKinds) {
    for (std::uint32_t p = 0; p < 4; ++p) {
      OV_ASSIGN(const std::uint16_t amount, reader.word());
      const std::uint32_t entry = memory_map::kPlayerStock + stock::kPlayerSize * p + stock::kSlotSize * kind;
      OV_TRY(mem.put(entry, stock::kReserve, amount));
      OV_TRY(mem.put(entry, stock::kAmount, amount));
      OV_TRY(mem.put(entry, stock::kShown, 0));
      OV_TRY(mem.put(entry, stock::kRolling, 0));
    }
  }
  return {};
}

// Map size, then the local player's view origin.
Status map_size_and_view(MemoriaJogo& mem, Reader& reader) {
  reader.seek(kStageMapSize);
  OV_TRY(reader.read(mem, memory_map::kMapWidth, 4));
  constexpr std::uint32_t kDestinations[2] = {memory_map::kOriginX, memory_map::kOriginY};
  for (std::uint32_t k = 0; k < 8; ++k) {
    OV_ASSIGN(const std::uint8_t local, mem.u8(memory_map::kLocalPlayer));
    if (k / 2 == local) {
      OV_TRY(reader.read(mem, kDestinations[k % 2], 2));
    } else {
      OV_TRY(reader.skip(2));
    }
  }
  return {};
}

// The structure block.
Result<std::uint16_t> structures(MemoriaJogo& mem, Reader& reader) {
  OV_ASSIGN(const std::uint16_t count, reader.word());
  OV_ASSIGN(const std::uint16_t size, reader.word());
  if (size != kStructureEntrySize) return unported("MissionLoad structure size", kStructureSizeAddress);
  for (std::uint32_t i = 0; i < count; ++i) {
    OV_ASSIGN(const std::uint16_t slot, reader.word());
    if (slot >= kMaxStageStructures) return unported("MissionLoad structure index", kStructureIndexAddress);
    OV_ASSIGN(const std::uint32_t record, memory_map::structure_record(slot));
    OV_TRY(reader.read(mem, record, kStructureEntrySize));
  }
  return count;
}

// The set-up of the unit in slot s, whose state is not 0.
Status unit_setup(MemoriaJogo& mem, std::uint32_t s, std::uint32_t u) {
  OV_TRY(spawn::characteristics(mem, s));
  OV_ASSIGN(const std::uint8_t type, mem.get(u, unit::kType));
  if (type >= unit_type::kTypes) return unported("LoadEngin type", kUnitTypeAddress);
  // Hit points, sight, range and reload from the unit type; other fields reset.
  const std::uint32_t record = unit_type_record(type);
  OV_ASSIGN(const std::uint16_t sight, mem.get(record, unit_type::kSightRadius));
  OV_ASSIGN(const std::uint16_t range, mem.get(record, unit_type::kRange));
  OV_ASSIGN(const std::uint16_t reload, mem.get(record, unit_type::kReload));
  OV_TRY(mem.put(u, unit::kHitPoints, 100));
  OV_TRY(mem.put(u, unit::kSightRadius, static_cast<std::uint8_t>(sight & 0xFF)));
  OV_TRY(mem.put(u, unit::kRange, static_cast<std::uint8_t>(range & 0xFF)));
  OV_TRY(mem.put(u, unit::kSelectionGroup, 255));
  OV_TRY(mem.put(u, unit::kSightBonus, 0));
  OV_TRY(mem.put(u, unit::kDefenceBonus, 0));
  OV_TRY(mem.put(u, unit::kAttackBonus, 0));
  OV_TRY(mem.put(u, unit::kHungerBonus, 0));
  OV_TRY(mem.put(u, unit::kEffects, 0));
  OV_TRY(mem.put(u, unit::kSound, 0xFFFFFFFF));
  OV_TRY(mem.put(u, unit::kGroup, 0xFFFFFFFF));
  OV_TRY(mem.put(u, unit::kOrderFrame, 0));
  OV_ASSIGN(const std::uint8_t state, mem.get(u, unit::kState));
  if (state == to_u8(UnitState::OffMap)) OV_TRY(mem.put(u, unit::kPlaced, 0));
  OV_TRY(mem.put(u, unit::kReload, reload));
  // Values some unit types start with.
  if (type == 4) {
    OV_TRY(mem.put(u, unit::kCharge, 10));
  } else if (type == 14) {
    OV_TRY(mem.put(u, unit::kCharge, 0));
  } else if (type == 16) {
    OV_TRY(mem.put(u, unit::kCharge, 0));
    OV_TRY(mem.put(u, unit::kOwner, 0));
  } else if (type >= 20 && type <= 24) {
    OV_TRY(mem.put(u, unit::kOwner, 4));
  }
  return {};
}

}  // namespace

Result<std::uint16_t> units(MemoriaJogo& mem, Reader& reader) {
  // Selection lists and the four bytes of 50.
  for (const std::uint32_t count : kSelectionCounts) OV_TRY(mem.set_u16(count, 0));
  OV_TRY(fill(mem, kTheftChance, 4, kValue4E19BC));
  // Header.
  OV_ASSIGN(const std::uint16_t count, reader.word());
  OV_ASSIGN(const std::uint16_t size, reader.word());
  if (count > kMaxStageUnits || size != kUnitEntrySize) return unported("LoadEngin header", kUnitHeaderAddress);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The entry into its slot.
    OV_ASSIGN(const std::uint16_t slot, reader.word());
    if (slot >= memory_map::kUnitSlots) return unported("LoadEngin index", kUnitIndexAddress);
    OV_ASSIGN(const std::uint32_t u, unit_record(mem, slot));
    OV_TRY(reader.read(mem, u, kUnitEntryHead));
    OV_TRY(reader.skip(kUnitEntryUnused));
    OV_TRY(reader.read(mem, u + kUnitEntryHead, kUnitEntryTail));
    // Byte +189 of the slot at the entry's position in the file (legacy:
    // not the entry's own slot when the file lists units out of slot order).
    OV_ASSIGN(const std::uint32_t positional, unit_record(mem, i));
    OV_TRY(mem.put(positional, unit::kSelected, 0));
    // A unit in play is set up.
    OV_ASSIGN(const std::uint8_t state, mem.get(u, unit::kState));
    if (state == 0) continue;
    OV_TRY(unit_setup(mem, slot, u));
  }
  return count;
}

Result<Loaded> load_body(MemoriaJogo& mem, ByteView stage, const mission_ini::MissionIni& monsters) {
  Reader reader(stage);
  // The four map layers.
  if (reader.size() < kStageMinimum) return truncated();
  reader.seek(kStageCollision);
  constexpr std::pair<std::uint32_t, std::uint32_t> kLayers[] = {{memory_map::kCollisionMap, kMapCells},
                                                                 {memory_map::kTerrainWords, 2 * kMapCells},
                                                                 {memory_map::kClassMap, kMapCells},
                                                                 {memory_map::kObjectMap, kMapCells}};
  for (const auto& [pointer, size] : kLayers) {
    OV_ASSIGN(const std::uint32_t layer, mem.u32(pointer));
    OV_TRY(reader.read(mem, layer, size));
  }
  // Sack cells.
  OV_TRY(fix_terrain(mem));
  // Starting resources.
  OV_TRY(starting_resources(mem, reader));
  // Map size and view origin.
  OV_TRY(map_size_and_view(mem, reader));
  // Region labels of the terrain.
  OV_TRY(mission_terrain::remap(mem));  // its answer is not used
  // Structures.
  Loaded loaded;
  OV_ASSIGN(loaded.structures, structures(mem, reader));
  // Units.
  OV_ASSIGN(loaded.units, units(mem, reader));
  // Mines, attacks, ghosts, influence, mission end, monsters.
  OV_TRY(mission_aux::load(mem, reader, monsters));
  loaded.consumed = reader.cursor();
  // Clear the word every load clears.
  OV_TRY(mem.set_u32(memory_map::kWord4E1D1C, 0));
  // Units and structures onto the map.
  OV_TRY(mission_terrain::place(mem));
  // Load tail.
  OV_TRY(mission_tail::load_tail(mem));
  // Computer players.
  OV_TRY(ai_setup::reset(mem));
  // Market.
  OV_TRY(mission_tail::market_reset(mem));
  return loaded;
}

}  // namespace ov_core::mission_load
