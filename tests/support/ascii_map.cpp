/*
 * Turns a text picture into a game image and turns cells of that image back into text. draw()
 * checks the picture, declares the tables, writes terrain and labels, then places structures and
 * finally units, so the later steps act on finished terrain. The Scene keeps the picture's rows
 * beside the memory, which is how marks are resolved to cells during drawing and afterwards in a
 * test. A malformed picture or a failed write aborts the test program.
 */
#include "support/ascii_map.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/session_addresses.hpp"
#include "services/core_routines.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_test::ascii {

namespace {

[[noreturn]] void broken(const char* what, char mark = 0) {
  if (mark != 0) {
    std::fprintf(stderr, "ascii map: %s '%c'\n", what, mark);
  } else {
    std::fprintf(stderr, "ascii map: %s\n", what);
  }
  std::abort();
}

void must_ok(const ov_core::Status& s, const char* what) {
  if (!s) {
    std::fprintf(stderr, "ascii map %s: %s\n", what, s.error().display().c_str());
    std::abort();
  }
}

// The per-type footprint byte of the image: 1 for one-cell units, 2 or 3 for
// the four-cell ones.
constexpr std::array<u8, 26> kTypeFootprint = {1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                               2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1, 3, 3};

constexpr u32 kUnitMapBase = map::kUnitMap;
constexpr u32 kCollisionBase = map::kCollisionMap;

// Marks of units and structures count as open here; their cells are closed later, when they are
// placed.
bool closed(char ch) { return ch == '#' || ch == '%' || ch == '@'; }

// Region labels as the mission loader computes them.
std::vector<u16> labels(const std::vector<std::string>& rows, u32 width, u32 height) {
  // The vector spans the full 256 x 256 map, so the row stride is 256 whatever the picture's
  // width. Label 0 means both off the picture and not yet visited, which is why numbering starts
  // at 1.
  std::vector<u16> label(65536, 0);
  u16 next = 0;
  std::vector<std::pair<u32, u32>> stack;
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      // Regions are numbered in the reading order of their first cell. The one-row picture ".#."
      // gets labels 1, 2 and 3, because the closed cell keeps the two open ones apart.
      if (label[x + 256 * y] != 0) continue;
      const bool kind = closed(rows[y][x]);
      ++next;
      label[x + 256 * y] = next;
      stack.emplace_back(x, y);
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            if (kind && dx != 0 && dy != 0) continue;  // closed cells join by their edges only
            // Neighbours are computed as signed numbers so that -1 at the left or top edge is
            // caught by the range check.
            const int nx = static_cast<int>(cx) + dx;
            const int ny = static_cast<int>(cy) + dy;
            if (nx < 0 || ny < 0 || nx >= static_cast<int>(width) || ny >= static_cast<int>(height)) continue;
            const u32 ux = static_cast<u32>(nx);
            const u32 uy = static_cast<u32>(ny);
            if (label[ux + 256 * uy] != 0 || closed(rows[uy][ux]) != kind) continue;
            // A cell is labelled when it is pushed, not when it is popped, so it enters the stack
            // only once.
            label[ux + 256 * uy] = next;
            stack.emplace_back(ux, uy);
          }
        }
      }
    }
  }
  return label;
}

}  // namespace

// Cells come back row by row, in rising cell number. draw() relies on this order: the last cell
// serves as the anchor, and a structure's slots are numbered by position in the list.
std::vector<u16> Scene::cells(char mark) const {
  std::vector<u16> out;
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      if (rows[y][x] == mark) out.push_back(static_cast<u16>(x + 256 * y));
    }
  }
  return out;
}

u16 Scene::cell(char mark) const {
  const std::vector<u16> all = cells(mark);
  if (all.empty()) broken("no cell carries the mark", mark);
  return all.back();
}

std::string Scene::with(std::span<const u16> marked, char pen) const {
  std::vector<std::string> copy = rows;
  for (const u16 c : marked) {
    // The low byte is the column and the high byte the row: 0x0203 is column 3, row 2. Cells
    // outside the picture are skipped.
    const u32 x = c & 0xFFu;
    const u32 y = c >> 8;
    if (y < height && x < width) copy[y][x] = pen;
  }
  std::string out;
  for (const std::string& r : copy) {
    out += r;
    out += '\n';
  }
  return out;
}

std::string lines(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* r : rows) {
    out += r;
    out += '\n';
  }
  return out;
}

// Only this player's entry changes, so an alliance that holds both ways takes a second call for
// the other player. Mask 4 allies the player with player 2.
void ally(MemoriaJogo& m, u32 player, u8 mask) { map::put8(m, kPlayers + 20 * player + 6, mask); }

std::vector<u16> walk(const MemoriaJogo& m, u32 unit) {
  // Two steps lead to the buffer: a fixed word gives the table's address, and the table holds one
  // buffer address per unit.
  const u32 b = map::get32(m, map::get32(m, ov_core::memory_map::kRouteBufferTable) + 4 * unit);
  const u32 n = map::get16(m, b);
  std::vector<u16> out;
  // The first halfword is the count and the cells follow it with the next step last, so reading
  // runs backwards. A count of 3 reads offsets 6, 4 and 2; a count of 0 gives an empty walk.
  for (u32 i = n; i >= 1; --i) out.push_back(map::get16(m, b + 2 * i));
  return out;
}

Scene draw(std::vector<std::string> rows, std::vector<UnitSpec> units, std::vector<StructureSpec> structures) {
  Scene s;
  s.rows = std::move(rows);
  s.height = static_cast<u32>(s.rows.size());
  // An empty picture gets width 0 without touching rows[0], and the check below then rejects it.
  s.width = s.rows.empty() ? 0 : static_cast<u32>(s.rows[0].size());
  if (s.width == 0 || s.width > 256 || s.height > 256) broken("a picture needs 1 to 256 columns and rows");
  for (const std::string& r : s.rows) {
    if (r.size() != s.width) broken("rows of different lengths");
  }

  // A reference into the scene, so everything written from here on is part of the result.
  MemoriaJogo& m = s.memory;
  m = map::game_image();
  must_ok(m.declare(kRouteTable, ov_core::Bytes(4 * 800, 0)), "route table");
  must_ok(m.declare(kRouteBuffers, ov_core::Bytes(512 * 800, 0)), "route buffers");
  must_ok(m.declare(kPlayers, ov_core::Bytes(100, 0)), "players");
  must_ok(m.declare(kSecondBlock, ov_core::Bytes(65536, 0)), "second path block");
  map::put32(m, ov_core::memory_map::kRouteBufferTable, kRouteTable);
  // Every unit gets its own 512-byte buffer; unit 2, for example, gets 0x2A00400.
  for (u32 u = 0; u < 800; ++u) map::put32(m, kRouteTable + 4 * u, route_buffer(u));
  map::put32(m, ov_common::session_addresses::kPlayerRecords, kPlayers);
  map::put32(m, ov_core::memory_map::kSecondPathBlock, kSecondBlock);
  map::put16(m, ov_core::memory_map::kMapWidth, s.width);
  map::put16(m, ov_core::memory_map::kMapHeight, s.height);
  for (u32 t = 0; t < kTypeFootprint.size(); ++t)
    map::put8(m, ov_core::memory_map::kUnitFootprint + t, kTypeFootprint[t]);

  // Terrain: collision bits and region labels; off the picture bit 0 and label 0.
  ov_core::Bytes collision(65536, 1);
  ov_core::Bytes unit_map(2 * 65536, 0);
  const std::vector<u16> label = labels(s.rows, s.width, s.height);
  for (u32 y = 0; y < s.height; ++y) {
    for (u32 x = 0; x < s.width; ++x) {
      const char ch = s.rows[y][x];
      // '%' gives 3, '#' and '@' give 1, and any other character gives 0.
      collision[x + 256 * y] = ch == '%' ? 3 : (closed(ch) ? 1 : 0);
    }
  }
  for (u32 c = 0; c < 65536; ++c) ov_core::le::put_u16(unit_map.data() + 2 * c, label[c]);
  must_ok(m.write(kCollisionBase, collision), "collision map");
  must_ok(m.write(kUnitMapBase, unit_map), "unit map");

  // Structures: occupant markers in reading order, collision bit 0, obstacle number.
  for (const StructureSpec& st : structures) {
    const std::vector<u16> at = s.cells(st.mark);
    // The marker written below leaves 32 slot numbers per structure; a 33rd cell would take the
    // first marker of the next index.
    if (at.empty() || at.size() > 32) broken("a structure needs 1 to 32 cells", st.mark);
    const u32 record = map::structure_record(st.index);
    map::put8(m, record + ov_core::structure::kOwner.offset, st.owner);
    map::put8(m, record + ov_core::structure::kType.offset, st.type);
    map::put16(m, record + ov_core::structure::kCell.offset, at.back());
    for (u32 slot = 0; slot < at.size(); ++slot) {
      const u16 c = at[slot];
      // The marker replaces the label in the unit map, so the region label is kept in the record,
      // slot by slot.
      map::put16(m, record + ov_core::structure::kSavedLabels.offset + 2 * slot, label[c]);
      // Structure 3, slot 5 gives 0x8000 + 96 + 5 = 0x8065.
      map::put16(m, kUnitMapBase + 2u * c, 0x8000u + 32u * st.index + slot);
      // The OR adds bit 0 and leaves the other collision bits as the terrain set them.
      map::put8(m, kCollisionBase + c, map::get8(m, kCollisionBase + c) | 1u);
      map::put8(m, kSecondBlock + c, st.obstacle);
    }
  }

  // Units: their record, then the game's own collision marking at the anchor.
  for (const UnitSpec& u : units) {
    const std::vector<u16> at = s.cells(u.mark);
    // Types beyond the footprint table are treated as one-cell units.
    const bool four = u.type < kTypeFootprint.size() && kTypeFootprint[u.type] != 1;
    if (at.size() != (four ? 4u : 1u)) broken("a unit needs one cell, or a 2 x 2 square for a large type", u.mark);
    // In a 2 x 2 square the last cell in reading order is the lower right one.
    const u16 anchor = at.back();
    const u32 record = map::unit_record(u.index);
    map::put8(m, record + ov_core::unit::kOwner.offset, u.owner);
    map::put8(m, record + ov_core::unit::kType.offset, u.type);
    map::put8(m, record + ov_core::unit::kState.offset, u.state);
    map::put16(m, record + ov_core::unit::kCell.offset, anchor);
    // The next cell equals the current one, so the unit starts at rest even when it has a
    // destination elsewhere.
    map::put16(m, record + ov_core::unit::kNextCell.offset, anchor);
    map::put16(m, record + ov_core::unit::kDestination.offset, u.destination != 0 ? s.cell(u.destination) : anchor);
    map::put8(m, record + ov_core::unit::kPlaced.offset, 1);
    map::put8(m, record + ov_core::unit::kWantedDirection.offset, u.direction);
    map::put8(m, record + ov_core::unit::kDirection.offset, u.direction);
    map::put8(m, record + ov_core::unit::kAltitude.offset, u.flying);
    // The routine is given only the index and the anchor, so whatever else it needs about the unit
    // must already be in memory.
    if (!ov_core::core_routines::set_unit_collision(m, u.index, anchor)) broken("cannot mark unit", u.mark);
  }
  return s;
}

}  // namespace ov_test::ascii
