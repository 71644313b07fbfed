#include "mission/mission_terrain.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "economy/economy_routines.hpp"
#include "mission/mission_load.hpp"
#include "mission/mission_tail.hpp"
#include "services/core_routines.hpp"
#include "services/sight.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/footprints.hpp"

namespace ov_core::mission_terrain {

using memory_map::unit_record;

namespace {

using memory::MemoriaJogo;

Status minimap(MemoriaJogo& mem, u32 player, u32 cell, u32 mode) {
  OV_TRY(sight::minimap(mem, player, cell, mode));
  return {};
}

constexpr u32 kOwnerMonsters = 4;
constexpr u32 kOwnerNone = 200;
constexpr u32 kPlayers = 4;

// The kind (0 or 1) of every cell, into `kinds`.
Status cell_kinds(const MemoriaJogo& mem, std::vector<u8>& kinds) {
  OV_ASSIGN(const u32 tiles_at, mem.u32(memory_map::kTerrainWords));
  OV_ASSIGN(const u32 classes_at, mem.u32(memory_map::kClassMap));
  OV_ASSIGN(const u32 collision_at, mem.u32(memory_map::kCollisionMap));
  OV_ASSIGN(const u32 obstacles_at, mem.u32(memory_map::kObstacleTablePtr));
  // Views: nothing is written while they are read.
  OV_ASSIGN(const ByteView tiles, mem.read(tiles_at, 2 * kMapCells));
  OV_ASSIGN(const ByteView classes, mem.read(classes_at, kMapCells));
  OV_ASSIGN(const ByteView collision, mem.read(collision_at, kMapCells));
  OV_ASSIGN(const ByteView obstacles, mem.read(obstacles_at, kObstacleTiles));
  // A cell of a wall class, or of an obstacle tile, takes the kind of its
  // collision byte; every other cell is of kind 0. Both tests are looked up
  // in tables, one load per cell each.
  std::array<u8, 256> wall{};
  for (u32 c = kWallClassFirst; c <= kWallClassLast; ++c) wall[c] = 1;
  thread_local std::vector<u8> obstacle;
  obstacle.assign(std::size_t{1} << 16, 0);
  for (u32 tile = 0; tile < kObstacleTiles; ++tile) obstacle[tile] = obstacles[tile] != 0 ? 1 : 0;
  kinds.assign(kMapCells, 0);
  // Eight cells whose collision bytes are all even are of kind 0 whatever
  // they hold: most of a map is passed over eight cells at a time.
  for (u32 first = 0; first < kMapCells; first += 8) {
    if ((le::u64_at(collision.data() + first) & 0x0101010101010101ull) == 0) continue;
    for (u32 k = first; k < first + 8; ++k) {
      const u32 tile = le::u16_at(tiles.data() + 2 * k);
      kinds[k] = static_cast<u8>((wall[classes[k]] | obstacle[tile]) & collision[k] & 1);
    }
  }
  return {};
}

// Connected components, numbered from 1 in the order of their first cell.
// Kind-1 cells connect through their four edges, kind-0 cells also through
// their corners; nothing wraps across the map's edges. The map is cut into
// runs of equal kind along each row; a run joins the runs of its kind in the
// row above that it touches (through an edge, or for kind 0 also a corner),
// so the work is per run, not per cell, and no fill stack is needed.
u32 label_cells(const std::vector<u8>& kinds, Bytes& words) {
  struct Run {
    u32 start;  // first cell
    u32 end;    // one past the last cell, in the same row
    u8 kind;
  };
  // Kept from load to load, as remap's buffers are: a map of small runs
  // takes hundreds of kilobytes. Reached through plain references, so the
  // loops below never go through the thread-local lookup.
  struct Kept {
    std::vector<Run> runs;
    std::vector<u32> row_first;
    std::vector<u32> parent;
    std::vector<u16> number;
  };
  thread_local Kept kept;
  std::vector<Run>& runs = kept.runs;
  std::vector<u32>& row_first = kept.row_first;
  std::vector<u32>& parent = kept.parent;
  std::vector<u16>& number = kept.number;
  runs.clear();
  row_first.assign(kMapSide + 1, 0);
  for (u32 y = 0; y < kMapSide; ++y) {
    row_first[y] = static_cast<u32>(runs.size());
    const u32 row = kMapSide * y;
    const u8* cells = kinds.data() + row;
    u32 x = 0;
    while (x < kMapSide) {
      // Kinds are 0 or 1: the run ends at the first cell of the other kind.
      const u8 kind = cells[x];
      const void* other = std::memchr(cells + x, kind ^ 1, kMapSide - x);
      const u32 e = other ? static_cast<u32>(static_cast<const u8*>(other) - cells) : kMapSide;
      runs.push_back(Run{row + x, row + e, kind});
      x = e;
    }
  }
  row_first[kMapSide] = static_cast<u32>(runs.size());

  // Union-find over runs; a component's root is its lowest run, which holds
  // its first cell.
  parent.resize(runs.size());
  for (u32 r = 0; r < parent.size(); ++r) parent[r] = r;
  auto root = [&](u32 r) {
    while (parent[r] != r) {
      parent[r] = parent[parent[r]];
      r = parent[r];
    }
    return r;
  };
  auto join = [&](u32 a, u32 b) {
    a = root(a);
    b = root(b);
    if (a < b) {
      parent[b] = a;
    } else if (b < a) {
      parent[a] = b;
    }
  };
  for (u32 y = 1; y < kMapSide; ++y) {
    const u32 above_end = row_first[y];
    u32 j = row_first[y - 1];
    for (u32 r = row_first[y]; r < row_first[y + 1]; ++r) {
      const Run& run = runs[r];
      // The columns of the row above this run touches, inclusive.
      const u32 x0 = run.start % kMapSide;
      const u32 x1 = run.end - 1 - kMapSide * y;
      const u32 lo = run.kind == 0 && x0 > 0 ? x0 - 1 : x0;
      const u32 hi = run.kind == 0 && x1 + 1 < kMapSide ? x1 + 1 : x1;
      const u32 above = kMapSide * (y - 1);
      while (j < above_end && runs[j].end - above <= lo) ++j;
      for (u32 k = j; k < above_end && runs[k].start - above <= hi; ++k) {
        if (runs[k].kind == run.kind) join(r, k);
      }
    }
  }

  // Numbers in run order, which is the order of the components' first cells.
  number.assign(runs.size(), 0);
  u32 counter = 0;
  for (u32 r = 0; r < runs.size(); ++r) {
    const u32 top = root(r);
    if (top == r) number[r] = static_cast<u16>(++counter & 0xFFFF);
    // The run's words: the first written, then copied over the rest in
    // doubling steps.
    u8* at = words.data() + 2 * runs[r].start;
    const std::size_t bytes = 2 * std::size_t{runs[r].end - runs[r].start};
    le::put_u16(at, number[top]);
    for (std::size_t done = 2; done < bytes;) {
      const std::size_t step = std::min(done, bytes - done);
      std::memcpy(at + done, at, step);
      done += step;
    }
  }
  return counter;
}

// Outside the map rectangle: label 0, collision byte 1.
void clear_outside(u32 width, u32 height, Bytes& words, Bytes& collision) {
  for (u32 y = 0; y < kMapSide; ++y) {
    const u32 from = kMapSide * y + (y < height ? width : 0);
    const u32 to = kMapSide * (y + 1);
    std::fill(words.begin() + 2 * from, words.begin() + 2 * to, u8{0});
    std::fill(collision.begin() + from, collision.begin() + to, u8{1});
  }
}

// Places one unit standing on the map.
Status place_unit(MemoriaJogo& mem, u32 index, u32 u) {
  OV_ASSIGN(const u16 cell, mem.get(u, unit::kCell));
  // Its collision and its placed flag.
  OV_TRY(core_routines::set_unit_collision(mem, index, cell));
  OV_TRY(mem.put(u, unit::kPlaced, 1));
  // A player's unit discovers, then lights, around it.
  OV_ASSIGN(const u8 owner, mem.get(u, unit::kOwner));
  if (owner != kOwnerNone && owner != kOwnerMonsters) {
    OV_ASSIGN(const u8 sight, mem.get(u, unit::kSightRadius));
    OV_ASSIGN(const u8 bonus, mem.get(u, unit::kSightBonus));
    const u32 r = u32{sight} + u32{bonus};
    OV_TRY(sight::area(mem, cell, r + 2, owner, 0));
    OV_TRY(sight::area(mem, cell, r, owner, 1));
  }
  // Its cell on the owner's minimap.
  return minimap(mem, owner, cell, 4);
}

// Places one live structure slot.
Status place_one_structure(MemoriaJogo& mem, u32 index) {
  OV_ASSIGN(const u32 s, memory_map::structure_record(index));
  OV_TRY(footprints::place(mem, index));
  // An inhabited structure brings its technology and sight.
  OV_ASSIGN(const bool inhabited, mission_tail::inhabited(mem, index));
  if (inhabited) OV_TRY(mission_tail::habitable(mem, index));
  // The footprint on the owner's minimap, cut at the east and south edges.
  OV_ASSIGN(const u8 type, mem.get(s, structure::kType));
  if (type >= structure_type::kTypes) return unported("PlaceBatiment type", memory_map::kPlaceAddress);
  const u32 record = memory_map::kStructureTypes + structure_type::kSize * type;
  OV_ASSIGN(const u16 width, mem.get(record, structure_type::kWidth));
  OV_ASSIGN(const u16 height, mem.get(record, structure_type::kHeight));
  if (width == 0 || height == 0) return {};
  OV_ASSIGN(const u16 origin, mem.get(s, structure::kCell));
  OV_ASSIGN(const u8 owner, mem.get(s, structure::kOwner));
  const u32 rows = kMapSide - origin / kMapSide;
  const u32 columns = kMapSide - origin % kMapSide;
  for (u32 k = 0; k < height && k < rows; ++k) {
    for (u32 j = 0; j < width && j < columns; ++j) OV_TRY(minimap(mem, owner, origin + kMapSide * k + j, 6));
  }
  return {};
}

}  // namespace

Result<bool> remap(MemoriaJogo& mem) {
  // No pending path request.
  OV_TRY(mem.set_u8(memory_map::kPathRequestA, 0));
  OV_TRY(mem.set_u8(memory_map::kPathRequestB, 0));
  OV_TRY(mem.set_u32(memory_map::kPathRequestWord, 0));
  OV_TRY(mem.set_u16(memory_map::kPathRequestUnit, 0xFFFF));
  // An empty second path block.
  OV_ASSIGN(const u32 path_block, mem.u32(memory_map::kSecondPathBlock));
  OV_TRY(memory_map::fill(mem, path_block, kMapCells, 0));
  // Wall-network colours: all free.
  OV_TRY(memory_map::fill(mem, memory_map::kColourFlags, 256, 1));
  Bytes free_list(256);
  free_list[0] = 255;
  for (u32 k = 1; k < 256; ++k) free_list[k] = static_cast<u8>(k);
  OV_TRY(mem.write(memory_map::kColourFree, free_list));
  // An empty unit map.
  OV_ASSIGN(const u32 unit_map, mem.u32(memory_map::kUnitMap));
  OV_TRY(memory_map::fill(mem, unit_map, 2 * kMapCells, 0));
  // The cells' kinds, their labels and the collision map are worked on in
  // buffers this thread keeps from load to load: a map's worth each, which
  // fresh allocations would take from the system at every load.
  thread_local std::vector<u8> kinds;
  thread_local Bytes words;
  thread_local Bytes collision;
  OV_TRY(cell_kinds(mem, kinds));
  // One label per connected component, as the unit map's words.
  words.assign(2 * kMapCells, 0);
  const u32 counter = label_cells(kinds, words);
  OV_ASSIGN(const u16 width, mem.u16(memory_map::kMapWidth));
  OV_ASSIGN(const u16 height, mem.u16(memory_map::kMapHeight));
  if (width > kMapSide || height > kMapSide) return unported("Chemin_Remap map dimensions", kRemapAddress);
  OV_ASSIGN(const u32 collision_at, mem.u32(memory_map::kCollisionMap));
  OV_ASSIGN(const ByteView collision_view, mem.read(collision_at, kMapCells));
  collision.assign(collision_view.begin(), collision_view.end());
  clear_outside(width, height, words, collision);
  OV_TRY(mem.write(collision_at, collision));
  // The finished labels in one write.
  OV_TRY(mem.write(unit_map, words));
  // False when the last label reaches into the occupant bits.
  return (counter & kOccupantBits) == 0;
}

Status place(MemoriaJogo& mem) {
  using namespace mission_load;
  // Units standing on the map.
  for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
    OV_ASSIGN(const u32 u, unit_record(mem, i));
    OV_ASSIGN(const u8 state, mem.get(u, unit::kState));
    OV_ASSIGN(const u8 placed, mem.get(u, unit::kPlaced));
    if (state == 0 || placed == 0) continue;
    OV_TRY(place_unit(mem, i, u));
  }
  // Carrying capacities, player by player.
  for (u32 p = 0; p < kPlayers; ++p) {
    for (u32 i = 0; i < memory_map::kUnitSlots; ++i) {
      OV_ASSIGN(const u32 u, unit_record(mem, i));
      OV_ASSIGN(const u8 state, mem.get(u, unit::kState));
      OV_ASSIGN(const u8 owner, mem.get(u, unit::kOwner));
      if (state == 0 || state == to_u8(UnitState::Dying) || owner != p) continue;
      OV_ASSIGN(const u8 type, mem.get(u, unit::kType));
      OV_ASSIGN(const u32 bonus, economy::bonus(mem, static_cast<u8>(p), type, 1, 0));
      const u32 capacity = base_capacity(type) + (bonus & 0xFF);
      OV_TRY(mem.put(u + unit::kBag.offset, bag::kCapacity, static_cast<u16>(capacity)));
    }
  }
  // Structures.
  for (u32 i = 0; i < memory_map::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 record, memory_map::structure_record(i));
    OV_ASSIGN(const u8 status, mem.get(record, structure::kStatus));
    if (status == 0) continue;
    OV_TRY(place_one_structure(mem, i));
  }
  return {};
}

}  // namespace ov_core::mission_terrain
