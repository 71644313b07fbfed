// The core routines every part of the game leans on: the two random generators
// and the random permutation, bit and clipping helpers, small unit and player
// queries, the mouse zones of the game screen, terrain and vegetation
// animation, what occupies each cell and what each player sees of it. The
// frame loop also reaches them by name, before the movement routines.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frame/routine_registry.hpp"
#include "state/memory.hpp"
#include "state/record_field.hpp"
#include "state/registers.hpp"
#include "state/screen_records.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::core_routines {

using memory::MemoriaJogo;

// --- Legacy globals read and written by the core routines --------------------
namespace addr {
// Random sources.
constexpr u32 kThreadSeedOffset = 12;  // the runtime seed inside the thread data

}  // namespace addr

// --- Calls by name -------------------------------------------------------------

// Runs the core routine called `name` with the argument words `args` (a0 = eax,
// a1 = edx, a2 = ebx, a3 = ecx, a4 the fifth word) and returns the legacy eax.
// A name that is not a core routine goes on to the next provider of the chain.
// A list shorter than the routine reads is a programming error (fatal).
Result<u32> call(MemoriaJogo& memory, std::string_view name, std::span<const u32> args);

// Whether `name` is one of the core routine names.
bool answers(std::string_view name) noexcept;

// The core routines by name, for the routine registry.
frame::ProviderTable routines();

// "SetClipping": the clip rectangle, each side cut to 16 bits.
Status set_clipping(MemoriaJogo& memory, u32 left, u32 top, u32 right, u32 bottom);

// "MissionGetNum": the mission number byte in the low half of eax, the upper
// half of eax kept.
Result<u32> mission_get_num(const MemoriaJogo& memory, u32 eax);

// --- Random sources ------------------------------------------------------------

// "Random": one Park-Miller step of the seed at memory_map::kRandomSeed; the new seed.
Result<u32> random(MemoriaJogo& memory);
// "rand": one step of the runtime library's generator on the seed in the thread data.
Result<u32> crt_random(MemoriaJogo& memory);
// The next entry of the 256-byte random permutation.
Result<u8> perm(MemoriaJogo& memory);

// --- Bits ----------------------------------------------------------------------

// "GetBit": bit `bit` (taken modulo 32) of the low byte of `byte`.
u32 get_bit(u32 byte, u32 bit) noexcept;
// "SetBit": clears (`flag` 0) or sets (1) bit `bit` of the byte at `address`;
// another flag leaves it. The address.
Result<u32> set_bit(MemoriaJogo& memory, u32 address, u32 bit, u32 flag);

// --- Small queries -------------------------------------------------------------

// Address of unit record `index` (taken modulo 65,536); AddressOverflow when the
// record would not fit below 2^32.
Result<u32> unit(const MemoriaJogo& memory, u32 index);
// "ChercheContacteur": the market contact of player `player` (its low byte).
Result<u8> contact(const MemoriaJogo& memory, u32 player);
// "TypeEnginSeFatigue": 1 for the unit types that tire (0 to 10 and 25), 0 for
// the others; a type past 25 keeps the upper bytes of the word with 0.
u32 type_tires(u32 type) noexcept;

// "EnginEstVivant" on a register record: eax 1 when unit eax (its low half)
// is neither an empty slot nor dying, else 0; a unit past the table is refused.
inline constexpr u32 kAliveAddress = 0x443DAD;
Result<state::Registers> alive(const MemoriaJogo& memory, const state::Registers& registers);

// The routine above answered by name on a register record.
std::span<const frame::RegisterRow> register_routines();

// --- Mouse zones of the game screen ----------------------------------------------

namespace zone_addr {
constexpr u32 kZoneCount = 256;  // the table ends where the test range begins
}  // namespace zone_addr

// One write of a zone plan: `size` (2 or 4) little-endian bytes at `address`.
struct PlannedWrite {
  u32 address = 0;
  u8 size = 0;
  std::array<u8, 4> data{};

  ByteView bytes() const noexcept { return ByteView(data.data(), size); }
  u32 value() const noexcept;
  friend bool operator==(const PlannedWrite&, const PlannedWrite&) = default;
};
using ZonePlan = std::vector<PlannedWrite>;

// Where "InitGameZone" and "MouseSetZone" report their refusals.
inline constexpr u32 kInitGameZone = 0x471830;

// Appends the writes of "InitGameZone"(mode) to `plan` without changing the image;
// the routine's result, or the first failed read (the writes planned before it
// stay in the plan).
Result<u32> init_zone_plan(const MemoriaJogo& memory, u32 mode, ZonePlan& plan);
// "InitGameZone": plans, then makes the planned writes in order.
Result<u32> init_zone(MemoriaJogo& memory, u32 mode);
// "MouseSetZone" without its result: zone z (mod 65,536) := (x1, y1, x2, y2), each
// cut to 16 bits; raises the highest zone.
Status zone(MemoriaJogo& memory, u32 z, u32 x1, u32 y1, u32 x2, u32 y2);
// The panel offset in pixels: the signed byte at memory_map::kViewMargin times 32.
Result<i32> panel(const MemoriaJogo& memory);

// --- Terrain and vegetation animation ---------------------------------------------

// One step of the animated object of a cell (terrain class map and object map).
Status animate_object(MemoriaJogo& memory, u16 cell);
// "NextAnimTerrain": tile animation over the view from (x, y); the rows walked.
Result<u32> animate_terrain(MemoriaJogo& memory, u32 x, u32 y);
// "NextAnimVeget": object animation over the view from (x, y); the rows walked.
Result<u32> animate_vegetation(MemoriaJogo& memory, u32 x, u32 y);

// --- Collision and visibility ----------------------------------------------------------

// Pointers to the map layers (one entry per cell x + 256 × y) and their tables.
namespace map_addr {
constexpr u8 kHiddenBit = 0x10;  // in discovery and light maps: not discovered / not lit
}  // namespace map_addr

// "SetCollision": ORs the low byte of `bits` into the collision map byte of `cell`.
Result<u32> set_collision(MemoriaJogo& memory, u32 cell, u32 bits);

// The four cell sight tests by name.
enum class CellTest : u8 { CaseEstIlluminee, CaseEstDecouverte, TerrainEstIllumine, TerrainEstDecouvert };
// (cell & 0xFF00) + 1 when the player's map byte of the cell has none of the
// test's bits set, else cell & 0xFF00.
Result<u32> cell_test(const MemoriaJogo& memory, u32 cell, u32 player, CellTest test);

// "EnginGetType" (field unit::kType) and "EnginGetPlayer"
// (unit::kOwner): the unit table's address with its low byte replaced
// by that byte of unit `index`.
Result<u32> unit_byte_into_table_word(const MemoriaJogo& memory, u32 index, record::Field<u8> field);
// Whether the player holds at least `a`, `b` and `c` of the three resources
// the panel asks for.
Result<bool> has_resources(const MemoriaJogo& memory, u8 player, u16 a, u16 b, u16 c);
// Whether the unit at record `record` has less (or more) health than its
// type's full health.
Result<bool> wounded(const MemoriaJogo& memory, u32 record);
// "BatimentCollision": footprint byte `offset` of structure type `type`.
Result<u32> collision(const MemoriaJogo& memory, u32 type, u32 offset);
// "SetEnginCollision": marks unit `unit` on the collision and unit maps at `cell`.
Result<u32> set_unit_collision(MemoriaJogo& memory, u32 unit, u32 cell);
// "ChercheIndiceBatiment": the structure on `cell` (low 16 bits), 0xFFFF when none.
Result<u32> structure_on_cell(const MemoriaJogo& memory, u32 cell);
// "BatimentGetCase": the structure's centre cell (low 16 bits) with legacy high bits.
Result<u32> building_cell(const MemoriaJogo& memory, u32 structure);
// "BatimentEstDecouvert" (contour false) and "BatimentContourEstIllumine" (true).
Result<u32> building_visible(const MemoriaJogo& memory, u32 structure, u32 player, bool contour);
// A structure's reference cell and its type's footprint size, as the two
// routines above read them first. A caller that asks them several times with
// no write in between reads it once and passes it to the forms below.
struct BuildingFootprint {
  u32 type = 0;
  u16 cell = 0;
  u16 width = 0;
  u16 height = 0;
};
Result<BuildingFootprint> building_footprint(const MemoriaJogo& memory, u32 structure);
Result<u32> building_cell(const MemoriaJogo& memory, u32 structure, const BuildingFootprint& footprint);
Result<u32> building_visible(const MemoriaJogo& memory, const BuildingFootprint& footprint, u32 player, bool contour);
// The parts of the two routines above for a caller that reads the bytes
// itself. The bounding rectangle of the cells building_visible tests: rows
// r_first to r_last and columns q_first to q_last of the footprint, the
// `size` map bytes from cell `first` on; size 0 when no cell is tested.
struct BuildingSightBox {
  u32 first = 0;
  u32 size = 0;
  i32 r_first = 0;
  i32 r_last = 0;
  i32 q_first = 0;
  i32 q_last = 0;
};
inline BuildingSightBox building_sight_box(const BuildingFootprint& f, bool contour) noexcept {
  const i32 x0 = f.cell & 0xFF;
  const i32 y0 = f.cell >> 8;
  BuildingSightBox box;
  box.r_first = contour ? std::max(-1, -y0) : 0;
  box.r_last = contour ? std::min<i32>(f.height, 255 - y0) : std::min<i32>(f.height, 256 - y0) - 1;
  box.q_first = contour ? std::max(-1, -x0) : 0;
  box.q_last = contour ? std::min<i32>(f.width, 255 - x0) : std::min<i32>(f.width, 256 - x0) - 1;
  if (box.r_first <= box.r_last && box.q_first <= box.q_last) {
    box.first = static_cast<u32>(static_cast<i32>(f.cell) + 256 * box.r_first + box.q_first);
    const auto last = static_cast<u32>(static_cast<i32>(f.cell) + 256 * box.r_last + box.q_last);
    box.size = last - box.first + 1u;
  }
  return box;
}
// building_visible's answer from the box's `size` sight map bytes.
u32 building_visible_in(const BuildingFootprint& footprint, const BuildingSightBox& box, const std::uint8_t* bytes,
                        bool contour) noexcept;
// Whether building_visible would answer shown (a low byte other than 0)
// from the box's `size` sight map bytes.
inline bool building_shown_in(const BuildingFootprint& f, const BuildingSightBox& box, const std::uint8_t* bytes,
                              bool contour) noexcept {
  using map_addr::kHiddenBit;
  // Most often every tested cell is hidden and each is looked at once, so
  // the rows are walked cell by cell, stopping at the first shown one.
  const i32 columns = box.q_last - box.q_first + 1;
  const auto n = static_cast<std::size_t>(columns);
  const auto any_of = [n](const std::uint8_t* row) {
    for (std::size_t q = 0; q < n; ++q) {
      if ((row[q] & kHiddenBit) == 0) return true;
    }
    return false;
  };
  const std::uint8_t* row = bytes;
  i32 r = box.r_first;
  if (!contour) {
    for (; r <= box.r_last; ++r, row += 256) {
      if (any_of(row)) return true;
    }
    return false;
  }
  const i32 H = f.height;
  if (r == -1) {
    if (any_of(row)) return true;
    ++r;
    row += 256;
  }
  // The middle rows: their left and right cells, where the map has them.
  const bool left = box.q_first == -1;
  const bool right = f.width <= box.q_last;
  const auto right_at = static_cast<std::size_t>(f.width - box.q_first);
  for (const i32 middle_last = std::min(box.r_last, H - 1); r <= middle_last; ++r, row += 256) {
    if (left && (row[0] & kHiddenBit) == 0) return true;
    if (right && (row[right_at] & kHiddenBit) == 0) return true;
  }
  return box.r_last == H && any_of(row);
}
// What building_cell adds to the reference cell (before its high bits) for a
// footprint table of `width` × `height` bytes, row by row.
u32 building_centre(const std::uint8_t* table, u32 width, u32 height) noexcept;
// "BatimentDecouvre": player `player` discovers the structure and the ring around it.
Result<u32> building_discover(MemoriaJogo& memory, u32 structure, u32 player);
// "BatimentIllumine": the structure lit (`on` 1) or put out for player `player`.
Result<u32> building_light(MemoriaJogo& memory, u32 structure, u32 player, u32 on);

}  // namespace ov_core::core_routines
