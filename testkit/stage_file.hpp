// Builders of synthetic stage files (MONDExx.ETA): the map
// layers, starting resources, map size, view origins, structures, units,
// mines, attacks, ghosts, influence frames, end-of-mission conditions, the
// 400-entry table and the monster entry points, each planted through its own
// call. Every block head (count and entry size) can be overridden so tests
// can build inconsistent files, and the layout of a built file is reported so
// tests can cut it inside a chosen block.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/memory.hpp"
#include "testkit/legacy_files.hpp"
#include "util/bytes.hpp"

namespace ov_test {

// Writes `v` as a little-endian 16-bit word at byte `at` of a record.
inline void put16(Bytes& record, std::size_t at, u16 v) { ov_core::le::put_u16(record.data() + at, v); }

// Record bytes 0..271 of a unit standing idle on the map, with the values a
// loaded unit keeps (state 7, energy 4, no order, placed). Tests may change
// any byte before planting it.
Bytes stage_unit_record(u8 owner, u8 type, u16 cell, u8 state = 7);

// Record bytes 0..203 of a complete structure (status 5) with the reset
// values and an empty bag.
Bytes stage_structure_record(u8 owner, u8 type, u16 cell, u8 status = 5);
// A complete structure already built: the full progress (300) the synthetic
// CD's initialisation file gives every type.
Bytes built_structure_record(u8 owner, u8 type, u16 cell);
// A unit record carrying food enough for the whole stage.
Bytes well_fed(Bytes unit_record);
// Puts unit `unit` into the bag of a structure record (code 1 in the first
// free place), raising its capacity to at least the count.
void house_unit(Bytes& structure_record, u16 unit);
// Gives the bag of a structure record room for `capacity` colonists (the 10 a
// built structure of types 1 to 5 gets on the synthetic CD by default).
void give_room(Bytes& structure_record, u16 capacity = 10);

inline constexpr u16 cell_of(u32 x, u32 y) { return static_cast<u16>(x + 256 * y); }

// Where each block of a built stage file begins.
struct StageLayout {
  std::size_t resources = 0, map_size = 0, view_origins = 0, structures = 0, units = 0, mines = 0, attacks = 0,
              ghosts = 0, influence = 0, end_conditions = 0, unused = 0, table400 = 0, monsters = 0, end = 0;
};

class StageFile {
 public:
  // A count and an entry size as the block head holds them; the count defaults
  // to the number of planted entries.
  struct Head {
    std::optional<u16> count;
    u16 size = 0;
  };

  // A 64 x 64 map of open ground (tile 1), every block empty with its right
  // entry size, the influence block one frame over the whole map.
  StageFile();

  // --- Map layers (256 x 256 cells) ---------------------------------------------
  StageFile& collision(u16 cell, u8 value);
  StageFile& tile(u16 cell, u16 tile);
  StageFile& terrain_class(u16 cell, u8 value);
  StageFile& object(u16 cell, u8 value);

  // --- Header ----------------------------------------------------------------------
  // Starting amount of resource kind 0 to 2 for player 0 to 3.
  StageFile& resource(u32 kind, u32 player, u16 amount);
  StageFile& size(u16 width, u16 height);
  StageFile& view_origin(u32 player, u16 x, u16 y);

  // --- Entries with a slot index -------------------------------------------------
  StageFile& structure(u16 slot, Bytes record204);
  StageFile& unit(u16 slot, Bytes record272);
  // Fills the 512 unused bytes of every unit entry.
  StageFile& unit_filler(u8 byte);

  // --- Auxiliary blocks ----------------------------------------------------------------
  StageFile& mine(u16 cell, u16 capacity);
  StageFile& attack(std::array<u8, 8> entry);
  StageFile& ghost(u16 value, u32 word);
  StageFile& influence(Bytes entry);  // entries of influence_head.size bytes
  StageFile& end_condition(std::array<u8, 10> entry);
  StageFile& table400(u32 index, u16 value);
  StageFile& monster_entry(Bytes entry);  // entries of monster_head.size bytes
  // Bytes appended after the monster block (ignored by the loader).
  StageFile& trailer(Bytes bytes);

  // Heads, public so tests can break them.
  Head structure_head{std::nullopt, 204};
  Head unit_head{std::nullopt, 784};
  std::optional<u16> mine_count;
  Head attack_head{std::nullopt, 8};
  std::optional<u16> ghost_count;
  Head influence_head{std::nullopt, 10};
  Head end_head{std::nullopt, 10};
  Head monster_head{std::nullopt, 12};

  Bytes bytes() const;
  StageLayout layout() const;

 private:
  Bytes collision_, tiles_, classes_, objects_;
  std::array<u16, 12> resources_{};  // file order: kinds 1, 2, 0 x players 0..3
  u16 width_ = 64, height_ = 64;
  std::array<std::pair<u16, u16>, 4> views_{};
  std::vector<std::pair<u16, Bytes>> structures_, units_;
  u8 unit_filler_ = 0;
  std::vector<std::pair<u16, u16>> mines_;
  std::vector<std::array<u8, 8>> attacks_;
  std::vector<std::pair<u16, u32>> ghosts_;
  std::vector<Bytes> influence_;
  std::vector<std::array<u8, 10>> ends_;
  std::array<u16, 400> table400_{};
  std::vector<Bytes> monsters_;
  Bytes trailer_;
};

// --- The synthetic CD's stages ---------------------------------------------------------

// Units and structures of one player in a stage, by type.
struct StagePopulation {
  std::vector<std::pair<u8, u32>> units;       // (type, count) of living units
  std::vector<std::pair<u8, u32>> structures;  // (type, count)
};

// MONDE01.ETA: a 64 x 64 map; the human player 0 has units of several types
// (one of them housed in a structure) and structures of several types;
// computer player 1 owns structures but no living unit.
StageFile synthetic_stage();
// MONDE02.ETA: as MONDE01.ETA, with computer player 1 alive in the east of
// the map: fighters, builders, field workers and colonists, a damaged barracks,
// ghost sites to build on, a potato field and a mine.
StageFile synthetic_stage_live();

// What the two stages hold, per player.
std::array<StagePopulation, 2> synthetic_stage_population();
std::array<StagePopulation, 2> synthetic_stage_live_population();

// The synthetic CD's start state made ready for a mission load: ProgInit and
// the start state, the host binding (fill byte 0) and the mission number. The
// image is built once; each call returns a copy.
ov_core::memory::MemoriaJogo mission_ready_image(u8 mission = 1);

// Seeds of the stage-file fuzz target (name -> bytes): the stage files without
// their four map layers, which the target supplies.
std::map<std::string, Bytes> stage_fuzz_seeds();
// The map layers the fuzz target puts in front of its input.
inline constexpr std::size_t kStageLayerBytes = 0x50004;

}  // namespace ov_test
