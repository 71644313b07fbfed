/*
 * Builds synthetic stage files in memory and the start image they are loaded onto. Record helpers
 * make raw unit and structure byte arrays, and the StageFile setters collect these with map cells
 * and block entries, returning the object so calls chain. Nothing is serialised until bytes()
 * writes the blocks in their fixed order; layout() works out the same offsets arithmetically, so
 * the two must change together. The lower part uses this builder for two ready stages, a quiet one
 * and a live one sharing base_stage, and lists their expected populations by hand. It also cuts
 * fuzz seeds from built files.
 */
#include "testkit/stage_file.hpp"
#include "state/memory_map.hpp"

#include <cstdlib>

#include "mission/mission_boot.hpp"
#include "mission/mission_entry.hpp"
#include "mission/mission_load.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "testkit/stage_ai.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace file_stage {
namespace {

using ov_core::le::append_bytes;
using ov_core::le::append_u16;
using ov_core::le::append_u32;

// 256 x 256 cells, the full range of a u16 cell number. A cell is x + 256 * y whatever the map
// size, so (8, 8) is 2056 even on a 64 x 64 map.
constexpr std::size_t kCells = 65536;

// The file's resource group of a kind: kinds 1, 2 and 0 in that order.
std::size_t resource_group(u32 kind) {
  // The group is the row in the resource table, so this mapping alone fixes the order in which
  // kinds reach the file. An unknown kind aborts instead of landing in another kind's row.
  switch (kind) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 0:
      return 2;
    default:
      std::abort();
  }
}

}  // namespace
}  // namespace file_stage

// --- Records --------------------------------------------------------------------------

Bytes stage_unit_record(u8 owner, u8 type, u16 cell, u8 state) {
  // Zero-filled first, so a field not set below is 0. The length must stay 272, because
  // StageFile::unit refuses other sizes.
  Bytes r(272, 0);
  r[0] = owner;
  r[1] = type;
  r[2] = state;
  put16(r, 4, 4);  // energy count
  r[6] = 4;
  put16(r, 8, cell);
  // State 14 is a unit living inside a structure, so it does not stand on the map; other states
  // count as placed.
  r[114] = state == 14 ? 0 : 1;  // placed
  put16(r, 118, 4);
  put16(r, 124, cell);  // next cell
  // Equal to the unit's own cell, which reads as having nowhere to go. To give a move order, a
  // caller overwrites this word and sets the state, as the crowd stage does.
  put16(r, 126, cell);  // destination: no order
  put16(r, 128, 0xFFFF);
  r[144] = 5;  // direction
  r[145] = 5;  // facing
  put16(r, 178, 0xFFFF);
  put16(r, 184, 0xFFFF);
  r[190] = 255;
  put16(r, 192, 0xFFFF);
  put16(r, 264, 0xFFFF);
  r[266] = state;  // what the last message test saw
  r[267] = 0;
  return r;
}

// Starts from the plain complete record and adds only the progress word, which
// stage_structure_record leaves at 0.
Bytes built_structure_record(u8 owner, u8 type, u16 cell) {
  constexpr u16 kFullProgress = 300;
  Bytes r = stage_structure_record(owner, type, cell);
  put16(r, ov_core::structure::kProgress.offset, kFullProgress);
  return r;
}

// Takes the record by value and returns the changed copy, so it can wrap stage_unit_record
// directly and leaves the caller's own record untouched.
Bytes well_fed(Bytes unit_record) {
  put16(unit_record, ov_core::unit::kFood.offset, kSyntheticFoodReserve);
  return unit_record;
}

Bytes stage_structure_record(u8 owner, u8 type, u16 cell, u8 status) {
  // The length must stay 204, the size StageFile::structure insists on. The bag's count and
  // capacity (words 12 and 14) stay 0 here; house_unit and give_room fill them in.
  Bytes r(204, 0);
  r[0] = 255;
  put16(r, 2, cell);
  r[4] = owner;
  r[5] = status;
  r[8] = type;
  put16(r, 120, 0xFFFF);
  r[123] = 255;
  put16(r, 132, 200);
  put16(r, 134, 0xFFFF);
  put16(r, 136, 0xFFFF);
  r[138] = 1;
  r[139] = 1;
  return r;
}

// The old count is the index of the free place: with 2 units inside, the new number goes to bytes
// 22 and 23 and its code to byte 80, and the count becomes 3. Unit numbers start at 18 and codes
// at 78, so 30 units fit before the two arrays meet. The unit's own record is not touched; the
// caller must give it state 14 itself.
void house_unit(Bytes& r, u16 unit) {
  const u16 count = ov_core::le::u16_at(r.data() + 12);
  put16(r, 12, count + 1u);
  if (ov_core::le::u16_at(r.data() + 14) < count + 1u) put16(r, 14, count + 1u);
  put16(r, 18 + 2u * count, unit);
  r[78 + count] = 1;
  put16(r, 114, ov_core::le::u16_at(r.data() + 114) + 1u);
}

// Overwrites the capacity outright, even with a smaller one, whereas house_unit only ever raises
// it.
void give_room(Bytes& r, u16 capacity) { put16(r, 14, capacity); }

// --- StageFile ------------------------------------------------------------------------------

StageFile::StageFile()
    : collision_(file_stage::kCells, 0),
      tiles_(2 * file_stage::kCells, 0),
      classes_(file_stage::kCells, 0),
      objects_(file_stage::kCells, 0) {
  using namespace file_stage;
  // Tiles are two bytes per cell, hence the doubled index; the other three layers hold one byte
  // per cell and stay 0.
  for (std::size_t c = 0; c < kCells; ++c) put16(tiles_, 2 * c, 1);
  for (u32 p = 0; p < 4; ++p) {
    resources_[resource_group(0) * 4 + p] = 300;
    resources_[resource_group(1) * 4 + p] = 200;
    resources_[resource_group(2) * 4 + p] = 100;
  }
  // A frame is four u16 corner values and two more bytes: 0, 0 to 63, 63 covers the default 64 x
  // 64 map. Later influence() calls append after this frame and do not replace it.
  Bytes frame(10, 0);
  put16(frame, 4, 63);
  put16(frame, 6, 63);
  influence_.push_back(frame);
}

// Any u16 is a valid index, since the layers hold exactly 65536 cells; this goes for the other
// layer setters too.
StageFile& StageFile::collision(u16 cell, u8 value) {
  collision_[cell] = value;
  return *this;
}
StageFile& StageFile::tile(u16 cell, u16 value) {
  put16(tiles_, 2u * cell, value);
  return *this;
}
StageFile& StageFile::terrain_class(u16 cell, u8 value) {
  classes_[cell] = value;
  return *this;
}
StageFile& StageFile::object(u16 cell, u8 value) {
  objects_[cell] = value;
  return *this;
}
// Kinds are rows of four players: kind 2 for player 1 is entry 1 * 4 + 1 = 5. The player must be 0
// to 3, or the index runs into the next row.
StageFile& StageFile::resource(u32 kind, u32 player, u16 amount) {
  resources_[file_stage::resource_group(kind) * 4 + player] = amount;
  return *this;
}
// Changes only the two header words. The layers keep their 256 x 256 cells, and the influence
// frame set by the constructor stays as it is.
StageFile& StageFile::size(u16 width, u16 height) {
  width_ = width;
  height_ = height;
  return *this;
}
StageFile& StageFile::view_origin(u32 player, u16 x, u16 y) {
  views_[player] = {x, y};
  return *this;
}
StageFile& StageFile::structure(u16 slot, Bytes record) {
  // bytes() writes the record whole and layout() counts 206 bytes per entry, slot number included,
  // so another length would shift the blocks that follow. Slots are not checked for duplicates:
  // both entries are written, in planting order.
  if (record.size() != 204) std::abort();
  structures_.emplace_back(slot, std::move(record));
  return *this;
}
StageFile& StageFile::unit(u16 slot, Bytes record) {
  // bytes() splits the record at fixed positions and relies on all 272 bytes being there.
  if (record.size() != 272) std::abort();
  units_.emplace_back(slot, std::move(record));
  return *this;
}
StageFile& StageFile::unit_filler(u8 byte) {
  unit_filler_ = byte;
  return *this;
}
StageFile& StageFile::mine(u16 cell, u16 capacity) {
  mines_.emplace_back(cell, capacity);
  return *this;
}
StageFile& StageFile::attack(std::array<u8, 8> entry) {
  attacks_.push_back(entry);
  return *this;
}
StageFile& StageFile::ghost(u16 value, u32 word) {
  ghosts_.emplace_back(value, word);
  return *this;
}
StageFile& StageFile::influence(Bytes entry) {
  influence_.push_back(std::move(entry));
  return *this;
}
StageFile& StageFile::end_condition(std::array<u8, 10> entry) {
  ends_.push_back(entry);
  return *this;
}
StageFile& StageFile::table400(u32 index, u16 value) {
  // An index of 400 or more throws std::out_of_range.
  table400_.at(index) = value;
  return *this;
}
StageFile& StageFile::monster_entry(Bytes entry) {
  monsters_.push_back(std::move(entry));
  return *this;
}
StageFile& StageFile::trailer(Bytes bytes) {
  trailer_ = std::move(bytes);
  return *this;
}

namespace file_stage {
namespace {

template <class T>
u16 count_of(const std::optional<u16>& given, const std::vector<T>& entries) {
  // An override changes only the number written in the head; the planted entries are still written
  // in full. That is how a test gets a count that disagrees with its data.
  return given ? *given : static_cast<u16>(entries.size());
}

}  // namespace
}  // namespace file_stage

Bytes StageFile::bytes() const {
  using namespace file_stage;
  Bytes out;
  out.reserve(0x60000);
  append_u32(out, 0x41544521);  // four bytes the loader does not read
  append_bytes(out, collision_);
  append_bytes(out, tiles_);
  append_bytes(out, classes_);
  append_bytes(out, objects_);
  for (const u16 r : resources_) append_u16(out, r);
  append_u16(out, width_);
  append_u16(out, height_);
  for (const auto& [x, y] : views_) {
    append_u16(out, x);
    append_u16(out, y);
  }
  append_u16(out, count_of(structure_head.count, structures_));
  append_u16(out, structure_head.size);
  for (const auto& [slot, record] : structures_) {
    append_u16(out, slot);
    append_bytes(out, record);
  }
  append_u16(out, count_of(unit_head.count, units_));
  append_u16(out, unit_head.size);
  for (const auto& [slot, record] : units_) {
    append_u16(out, slot);
    // The 272 record bytes are split around the filler: 140 + 512 + 132 = 784, the default entry
    // size in unit_head. The slot number comes on top, making 786 bytes per unit in layout().
    out.insert(out.end(), record.begin(), record.begin() + 140);
    out.insert(out.end(), 512, unit_filler_);
    out.insert(out.end(), record.begin() + 140, record.end());
  }
  append_u16(out, count_of(mine_count, mines_));
  for (const auto& [cell, capacity] : mines_) {
    append_u16(out, cell);
    append_u16(out, capacity);
  }
  append_u16(out, count_of(attack_head.count, attacks_));
  append_u16(out, attack_head.size);
  for (const auto& a : attacks_) out.insert(out.end(), a.begin(), a.end());
  append_u16(out, count_of(ghost_count, ghosts_));
  for (const auto& [value, word] : ghosts_) {
    append_u16(out, value);
    append_u32(out, word);
  }
  append_u16(out, count_of(influence_head.count, influence_));
  append_u16(out, influence_head.size);
  for (const Bytes& e : influence_) append_bytes(out, e);
  append_u16(out, count_of(end_head.count, ends_));
  append_u16(out, end_head.size);
  for (const auto& e : ends_) out.insert(out.end(), e.begin(), e.end());
  out.insert(out.end(), 16, 0xEE);  // not used
  for (const u16 v : table400_) {
    append_u16(out, v);
    out.push_back(0xEE);  // third byte, not used
  }
  append_u16(out, count_of(monster_head.count, monsters_));
  append_u16(out, monster_head.size);
  for (const Bytes& e : monsters_) append_bytes(out, e);
  append_bytes(out, trailer_);
  return out;
}

StageLayout StageFile::layout() const {
  // The first four offsets are constant: 4 leading bytes plus five bytes for each of 65536 cells
  // give 0x50004, then 24 bytes of resources, 4 of map size and 16 of view origins lead to
  // 0x50030. From there each block adds its head (4 bytes, or 2 where there is only a count) and
  // the entries actually planted, ignoring overridden heads. Influence and monster entries may
  // vary in length, so their real sizes are summed. The end offset is where the trailer would
  // start.
  StageLayout l;
  l.resources = 0x50004;
  l.map_size = 0x5001C;
  l.view_origins = 0x50020;
  l.structures = 0x50030;
  l.units = l.structures + 4 + 206 * structures_.size();
  l.mines = l.units + 4 + 786 * units_.size();
  l.attacks = l.mines + 2 + 4 * mines_.size();
  l.ghosts = l.attacks + 4 + 8 * attacks_.size();
  l.influence = l.ghosts + 2 + 6 * ghosts_.size();
  std::size_t influence_bytes = 0;
  for (const Bytes& e : influence_) influence_bytes += e.size();
  l.end_conditions = l.influence + 4 + influence_bytes;
  l.unused = l.end_conditions + 4 + 10 * ends_.size();
  l.table400 = l.unused + 16;
  l.monsters = l.table400 + 1200;
  std::size_t monster_bytes = 0;
  for (const Bytes& e : monsters_) monster_bytes += e.size();
  l.end = l.monsters + 4 + monster_bytes;
  return l;
}

// --- The synthetic CD's stages ---------------------------------------------------------------

namespace file_stage {
namespace {

// A unit of the synthetic stages: slot, owner, type, cell.
struct Placed {
  u16 slot;
  u8 owner;
  u8 type;
  u16 cell;
  u8 state;
};
// Structures: slot, owner, type, cell; `houses` >= 0 puts that unit slot inside.
struct FileBuilding {
  u16 slot;
  u8 owner;
  u8 type;
  u16 cell;
  int houses;
};

// Player 0 in the west: units of types 0, 1, 5, 9 and 11 (four cells) and a
// colonist living in its house; structures of types 1, 2, 5 and 16.
constexpr Placed kHumanUnits[] = {
    {0, 0, 0, cell_of(8, 8), 7},   {1, 0, 0, cell_of(10, 8), 7},  {2, 0, 1, cell_of(8, 10), 7},
    {3, 0, 5, cell_of(12, 10), 7}, {4, 0, 9, cell_of(10, 12), 7}, {5, 0, 11, cell_of(14, 14), 7},
    {6, 0, 9, cell_of(6, 6), 14},
};
// Structure slot 1 houses unit slot 6, which kHumanUnits lists in state 14 on the same cell. The
// two entries belong together, so change them as a pair.
constexpr FileBuilding kHumanStructures[] = {
    {0, 0, 1, cell_of(4, 4), -1},
    {1, 0, 2, cell_of(6, 6), 6},
    {2, 0, 5, cell_of(4, 12), -1},
    {3, 0, 16, cell_of(12, 4), -1},
};
// Player 1 in the east: structures only, or with units in the live stage.
constexpr FileBuilding kComputerStructures[] = {
    {10, 1, 1, cell_of(52, 52), -1},
    {11, 1, 2, cell_of(56, 52), -1},
};
// Slot 9 is listed with state 7, but synthetic_stage_live plants it with kLodged, because
// base_stage puts that unit into the damaged structure.
constexpr Placed kComputerUnits[] = {
    {7, 1, 0, cell_of(50, 56), 7},
    {8, 1, 0, cell_of(52, 58), 7},
    {9, 1, 9, cell_of(56, 56), 7},
};

constexpr u32 kStructureDamage = 6;  // u16 of a structure record
// Slots 0 to 9 are taken by kHumanUnits and kComputerUnits, so the town's units must start past
// them.
constexpr u16 kLiveTownUnits = 10;   // unit slots of the live player's town
constexpr u16 kLiveColonist = 9;     // the live player's colonist, living in its barracks
constexpr u8 kLodged = 14;

StageFile base_stage(bool live) {
  StageFile s;
  s.size(64, 64).view_origin(0, 0, 0).view_origin(1, 30, 30).view_origin(2, 7, 7).view_origin(3, 9, 9);
  // A little terrain: a blocked ridge, a few sack cells (class 54) in the
  // east, away from where the mouse rests.
  for (u32 y = 20; y < 30; ++y) s.collision(cell_of(30, y), 1).tile(cell_of(30, y), 3);
  for (u32 x = 40; x < 43; ++x) s.terrain_class(cell_of(x, 40), 54);
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.resource(1, 1, 450).resource(2, 1, 350).resource(0, 1, 250);
  for (const FileBuilding& b : kHumanStructures) {
    Bytes r = stage_structure_record(b.owner, b.type, b.cell);
    if (b.houses >= 0) house_unit(r, static_cast<u16>(b.houses));
    s.structure(b.slot, r);
  }
  for (const FileBuilding& b : kComputerStructures) {
    Bytes r = stage_structure_record(b.owner, b.type, b.cell);
    // The live player's structures take in as many colonists as their types
    // give (its colonist production and recruits need the room).
    if (live) give_room(r);
    // The live player's barracks is damaged (its builders come to repair
    // it), and its colonist lives in it.
    if (live && b.type == 2) {
      // Low byte first: 20 and 0 make the little-endian word 20.
      r[kStructureDamage] = 20;
      r[kStructureDamage + 1] = 0;
      house_unit(r, kLiveColonist);
    }
    s.structure(b.slot, r);
  }
  for (const Placed& u : kHumanUnits) s.unit(u.slot, stage_unit_record(u.owner, u.type, u.cell, u.state));
  s.mine(cell_of(20, 20), 500);
  s.unit_filler(0xA5);
  return s;
}

// Written by hand from kHumanUnits and kHumanStructures, so it must follow any change there.
// Housed units count as living: type 9 has 2, slot 4 outdoors and slot 6 indoors.
StagePopulation human_population() {
  return {{{0, 2}, {1, 1}, {5, 1}, {9, 2}, {11, 1}}, {{1, 1}, {2, 1}, {5, 1}, {16, 1}}};
}

}  // namespace
}  // namespace file_stage

StageFile synthetic_stage() { return file_stage::base_stage(false); }

StageFile synthetic_stage_live() {
  using namespace file_stage;
  // The live flag has already put unit 9 into its structure's bag, so the unit must be planted
  // below for that reference to hold.
  StageFile s = base_stage(true);
  for (const Placed& u : kComputerUnits) {
    s.unit(u.slot, stage_unit_record(u.owner, u.type, u.cell, u.slot == kLiveColonist ? kLodged : u.state));
  }
  // Its town: builders, field workers, colonists, ghost sites, a field and a mine.
  plant_computer_town(s, {1, 44, 44, kLiveTownUnits, 0}, false);
  return s;
}

std::array<StagePopulation, 2> synthetic_stage_population() {
  return {file_stage::human_population(), StagePopulation{{}, {{1, 1}, {2, 1}}}};
}

std::array<StagePopulation, 2> synthetic_stage_live_population() {
  // The unit table supplies two of type 0 and one of type 9; the remaining units counted here
  // belong to the planted town.
  return {file_stage::human_population(), StagePopulation{{{0, 2}, {5, 2}, {7, 3}, {9, 3}}, {{1, 1}, {2, 1}}}};
}

ov_core::memory::MemoriaJogo mission_ready_image(u8 mission) {
  // Start-up runs once, on the first call, and a failure there aborts the test program. The
  // mission number is set on a copy, so one caller's mission or later changes never reach
  // another's image.
  static const ov_core::memory::MemoriaJogo ready = [] {
    const SyntheticCd cd = synthetic_cd();
    auto image = ov_core::mission_boot::startup(cd.files(), {});
    if (!image) std::abort();
    if (!ov_core::mission_entry::bind_host(*image, 0)) std::abort();
    return std::move(*image);
  }();
  ov_core::memory::MemoriaJogo image = ready;
  if (!image.set_u8(ov_core::memory_map::kMissionNumber, mission)) std::abort();
  return image;
}

std::map<std::string, Bytes> stage_fuzz_seeds() {
  std::map<std::string, Bytes> seeds;
  const auto tail = [](const StageFile& s) {
    const Bytes b = s.bytes();
    // Cuts the leading four bytes and the four layers, so a seed begins at the resources block,
    // the offset layout() reports as 0x50004.
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(kStageLayerBytes), b.end());
  };
  seeds["monde01_tail.bin"] = tail(synthetic_stage());
  seeds["monde02_tail.bin"] = tail(synthetic_stage_live());
  // Plants entries in the auxiliary blocks that the two stages above leave mostly empty, with no
  // units or structures, which keeps this seed small.
  StageFile aux;
  aux.mine(cell_of(3, 3), 100).attack({1, 2, 3, 4, 5, 6, 7, 8}).ghost(7, 0x01020304);
  aux.end_condition({1, 0, 2, 0, 3, 0, 4, 0, 5, 0}).table400(0, 9);
  // Twelve bytes, to match the default entry size in monster_head; monster_entry does not check
  // the length.
  Bytes entry(12, 0);
  put16(entry, 2, 0x0003);
  put16(entry, 4, 10);
  aux.monster_entry(entry);
  seeds["aux_blocks.bin"] = tail(aux);
  return seeds;
}

}  // namespace ov_test
