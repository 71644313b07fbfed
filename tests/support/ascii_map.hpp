// Game images drawn as small ASCII pictures, for the path and movement tests.
// A picture is a list of rows of one length; its size becomes the map size.
//   '.'  open ground
//   '#'  closed to ground units (collision bit 0)
//   '%'  closed to ground and air units (collision bits 0 and 1)
//   '@'  closed to ground units, a cell the test can find by its mark
//   any other character: an open ground cell that the test can find by its
//   mark, or the cells of a unit or a structure listed with that mark.
// Region labels are given as the mission loader gives them: open cells that
// touch (diagonals included) share a label, closed cells that share an edge
// share another; every cell off the picture has label 0 and collision byte 1.
// Units are placed with the game's own collision marking (a four-cell unit is
// drawn as a 2 × 2 square), structures with their occupant markers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "state/memory.hpp"
#include "support/map_fixture.hpp"

namespace ov_test::ascii {

using ov_core::u16;
using ov_core::u32;
using ov_core::u8;
using ov_core::memory::MemoriaJogo;

// Host addresses added to the map fixture's image.
constexpr u32 kRouteTable = 0x2900000;    // 800 u32, pointer at 0x4E1924
constexpr u32 kRouteBuffers = 0x2A00000;  // 800 × 512 bytes
constexpr u32 kPlayers = 0x2B00000;       // five 20-byte player entries, pointer at 0x5080A8
constexpr u32 kSecondBlock = 0x2C00000;   // 65,536 bytes, pointer at 0x4E156C

constexpr u32 route_buffer(u32 unit) { return kRouteBuffers + 512u * unit; }

struct UnitSpec {
  char mark = 'A';
  u16 index = 0;
  u8 type = 0;
  u8 owner = 0;
  u8 state = 2;
  u8 direction = 0;      // movement direction (+144)
  u8 flying = 0;         // +171
  char destination = 0;  // mark of the destination cell; 0 keeps the unit's own cell
};

struct StructureSpec {
  char mark = 'S';
  u16 index = 0;
  u8 type = 0;
  u8 owner = 0;
  u8 obstacle = 1;  // its byte in the second path block
};

struct Scene {
  MemoriaJogo memory;
  std::vector<std::string> rows;
  u32 width = 0;
  u32 height = 0;

  // The one cell carrying `mark`; for a unit or a structure drawn on several
  // cells, the last in reading order (a four-cell unit's anchor).
  u16 cell(char mark) const;
  std::vector<u16> cells(char mark) const;
  // The picture with `pen` on each of the cells, rows joined by new lines.
  std::string with(std::span<const u16> cells, char pen = 'o') const;
  std::string picture() const { return with({}); }
};

Scene draw(std::vector<std::string> rows, std::vector<UnitSpec> units = {}, std::vector<StructureSpec> structures = {});

// Sets the alliance mask of `player` (bit q: allied with player q).
void ally(MemoriaJogo& m, u32 player, u8 mask);

// A unit's route buffer in walking order: the next cell to enter first.
std::vector<u16> walk(const MemoriaJogo& m, u32 unit);

// A picture of rows as one text with new lines, for comparing with `Scene::with`.
std::string lines(std::initializer_list<const char*> rows);

}  // namespace ov_test::ascii
