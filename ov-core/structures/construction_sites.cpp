#include "structures/construction_sites.hpp"

#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/cave_counters_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/footprints.hpp"
#include "structures/ownership.hpp"
#include "units/cell_search.hpp"

namespace ov_core::construction_sites {

namespace {

namespace mm = memory_map;
namespace addr = footprints::addr;
using footprints::kNoStructure;

constexpr u8 kNeutral = 200;
constexpr u8 kStatusBuilding = 2;
constexpr u8 kStatusFree = 0;
constexpr u16 kStructureMark = 0x8000;

// Where the two debits of a new site refresh the stock indicator.
constexpr u32 kFirstDebitSite = 0x41FFD0;
constexpr u32 kSecondDebitSite = 0x42004E;
constexpr u32 kSurroundSite = 0x41C2C7;  // "SetMurAllentour"

constexpr u32 kGround = 1;

u32 type_record(u32 t) { return mm::kStructureTypes + structure_type::kSize * t; }

struct Footprint {
  u16 width = 0;
  u16 height = 0;
};

Result<Footprint> footprint(const MemoriaJogo& m, u32 t) {
  if (t >= kStructureTypeCount) return Footprint{};
  OV_ASSIGN(const u16 w, m.get(type_record(t), structure_type::kWidth));
  OV_ASSIGN(const u16 h, m.get(type_record(t), structure_type::kHeight));
  return Footprint{w, h};
}

// The structure a unit-map word names, when it names one of the 1000 records.
std::optional<u32> structure_of(u16 word) {
  if ((word & kStructureMark) == 0) return std::nullopt;
  const u32 s = (word >> 5) & 0x3FFu;
  if (s >= mm::kStructureSlots) return std::nullopt;
  return s;
}

Result<u16> unit_word_at(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 map, m.u32(mm::kUnitMap));
  return m.u16(map + 2u * cell);
}

Result<u8> object_at(const MemoriaJogo& m, u16 cell) { return mm::layer_u8(m, mm::kClassMap, cell); }

}  // namespace

// --- Stock -------------------------------------------------------------------------------------

Status debit(MemoriaJogo& memory, u32 p, u32 k, u16 n) {
  // Only players 0 to 3 and resources 0 to 3 have stock words.
  if (p >= ownership::kPlayers || k > 3) return unported("CreerBatiment debit past the stock table", kFirstDebitSite);
  const u32 slot = mm::kPlayerStock + stock::kPlayerSize * p + stock::kSlotSize * k;
  // The second word first, then the first; never below 0.
  for (const u32 word : {slot + 2, slot}) {
    OV_ASSIGN(const u16 held, memory.u16(word));
    OV_TRY(memory.set_u16(word, held < n ? u16{0} : static_cast<u16>(held - n)));
  }
  return {};
}

Status indicator(MemoriaJogo& memory, u32 p, u32 site) {
  if (p >= ownership::kPlayers) return unported("CreerBatiment indicator player", site);
  // A player without caves shows no stock level.
  OV_ASSIGN(const u16 divisor, memory.u16(mm::kPlayerBuildCounters + cave_counters::kSize * p));
  if (divisor == 0) return {};
  OV_ASSIGN(const u16 scale, memory.u16(mm::kCaveCapacity + cave_counters::kSize * p));
  if (scale == 0) return unported("CreerBatiment indicator division by zero", site);
  OV_TRY(ownership::level(memory, p, site));
  return {};
}

Status reset_bag(MemoriaJogo& memory, u32 bag, u16 capacity) {
  OV_TRY(mm::bag_reset(memory, bag));
  return memory.put(bag, bag::kCapacity, capacity);
}

// --- Sites -------------------------------------------------------------------------------------

Result<u16> create(MemoriaJogo& memory, u16 c, u8 t, u8 p) {
  if (t >= kStructureTypeCount) return unported("CreerBatiment type", mm::kPlaceAddress);

  // The lowest free record.
  std::optional<u32> slot;
  for (u32 s = 0; s < mm::kStructureSlots && !slot; ++s) {
    OV_ASSIGN(const u32 rec, mm::structure_record(s));
    OV_ASSIGN(const u8 status, memory.get(rec, structure::kStatus));
    if (status == kStatusFree) slot = s;
  }
  if (!slot) return kNoStructure;

  // The stock must hold both costs.
  const u32 tr = type_record(t);
  OV_ASSIGN(const u16 c1, memory.get(tr, structure_type::kCosts, 0));
  OV_ASSIGN(const u16 c2, memory.get(tr, structure_type::kCosts, 1));
  OV_ASSIGN(const bool paid, core_routines::has_resources(memory, p, c1, c2, 0));
  if (!paid) return kNoStructure;
  OV_TRY(debit(memory, p, 1, c1));
  OV_TRY(indicator(memory, p, kFirstDebitSite));
  OV_TRY(debit(memory, p, 2, c2));
  OV_TRY(indicator(memory, p, kSecondDebitSite));

  // The record: under construction, neutral, its top-left cell.
  const u32 s = *slot;
  OV_ASSIGN(const u32 rec, mm::structure_record(s));
  OV_ASSIGN(const Footprint f, footprint(memory, t));
  OV_TRY(memory.put(rec, structure::kStatus, kStatusBuilding));
  OV_TRY(memory.put(rec, structure::kOwner, kNeutral));
  const u16 top_left = static_cast<u16>(u32{c} - 256u * (u32{f.height} - 1u) - (u32{f.width} - 1u));
  OV_TRY(memory.put(rec, structure::kCell, top_left));

  // A gate takes the place of the wall piece under it; a habitation belongs
  // to its player at once.
  if (t == to_u8(StructureType::Gate)) OV_TRY(gate_replaces_wall(memory, top_left));
  if (t == to_u8(StructureType::Crystal)) OV_TRY(memory.put(rec, structure::kOwner, p));

  OV_TRY(memory.put(rec, structure::kType, t));
  OV_TRY(memory.put(rec, structure::kProgress, 1));
  OV_TRY(memory.put(rec, structure::kDamage, 0));
  OV_TRY(footprints::place(memory, s));

  // An empty bag of the type's capacity; walls and gates belong to their
  // player at once.
  OV_TRY(reset_bag(memory, rec + structure::kBag.offset, 0));
  if (t == to_u8(StructureType::Wall) || t == to_u8(StructureType::Gate)) OV_TRY(memory.put(rec, structure::kOwner, p));
  OV_ASSIGN(const u8 capacity, memory.get(tr, structure_type::kCapacity));
  OV_TRY(reset_bag(memory, rec + structure::kBag.offset, capacity));
  return static_cast<u16>(s);
}

Result<bool> constructible(MemoriaJogo& memory, u8 t, u16 c, u16 u) {
  OV_ASSIGN(const u32 ur, mm::unit_record(memory, u));

  // A gate goes on a wall piece of the builder's own player.
  if (t == to_u8(StructureType::Gate)) {
    OV_ASSIGN(const u8 object, object_at(memory, c));
    OV_ASSIGN(const u8 wall, memory.u8(mm::kWallCode));
    if (object != wall) return false;
    OV_ASSIGN(const u16 word, unit_word_at(memory, c));
    const std::optional<u32> s = structure_of(word);
    if (!s) return false;
    OV_ASSIGN(const u32 rec, mm::structure_record(*s));
    OV_ASSIGN(const u8 owner, memory.get(rec, structure::kOwner));
    OV_ASSIGN(const u8 builder_owner, memory.get(ur, unit::kOwner));
    return owner == builder_owner;
  }

  // Any other type: no blocked cell of its footprint but the builder's own.
  OV_ASSIGN(const Footprint f, footprint(memory, t));
  if (f.width == 0 || f.height == 0) return true;
  const i32 x0 = static_cast<i32>(c & 0xFFu) - (f.width - 1);
  const i32 y0 = static_cast<i32>(c >> 8) - (f.height - 1);
  // A footprint reaching past the map's first row or column does not fit.
  if (x0 < 0 || y0 < 0) return false;
  for (i32 y = y0; y < y0 + f.height; ++y) {
    for (i32 x = x0; x < x0 + f.width; ++x) {
      const u16 cell = static_cast<u16>(x + 256 * y);
      OV_ASSIGN(const u8 flags, mm::layer_u8(memory, mm::kCollisionMap, cell));
      if ((flags & 1u) == 0) continue;
      OV_ASSIGN(const bool own, footprints::occupies_mode(memory, u, cell, kGround));
      if (!own) return false;
    }
  }
  return true;
}

Result<u16> free_adjacent(MemoriaJogo& memory, u16 u, u16 c) {
  OV_ASSIGN(const u16 width, memory.u16(mm::kMapWidth));
  OV_ASSIGN(const u16 height, memory.u16(mm::kMapHeight));
  const u32 x = c & 0xFFu;
  const u32 y = c >> 8;
  const u32 m = x == 0 ? 0 : x - 1;
  const u32 o = y == 0 ? 0 : y - 1;
  struct Try {
    u32 dx, dy;
    bool first_row;
  };
  static constexpr std::array<Try, 8> kOrder = {{
      {0, 0, true},
      {1, 0, true},
      {2, 0, true},
      {0, 1, false},
      {2, 1, false},
      {0, 2, false},
      {1, 2, false},
      {2, 2, false},
  }};
  for (const Try& t : kOrder) {
    const u32 cx = m + t.dx;
    const u32 cy = o + t.dy;
    if (cx >= width || cy >= height || cx > 255 || cy > 255) continue;
    const u32 cell = cx + 256u * cy;
    bool ok = false;
    if (t.first_row) {
      OV_ASSIGN(const cell_search::Passage pass, cell_search::passage(memory, u, cell, kGround));
      ok = pass.passable;
    } else {
      OV_ASSIGN(ok, cell_search::passable(memory, u, cell));
    }
    if (ok) return static_cast<u16>(cell);
  }
  return kNoStructure;
}

// --- Walls and gates ---------------------------------------------------------------------------

Status wall_surround(MemoriaJogo& memory, u16 c) {
  // The four neighbours inside the map, left, right, above, below: a cell in
  // the first or last column or row has no neighbour across the edge.
  OV_ASSIGN(const auto around, footprints::neighbors(memory, c));
  const std::array<std::optional<u16>, 4> order = {around[0], around[2], around[1], around[3]};
  OV_ASSIGN(const u8 wall, memory.u8(mm::kWallCode));
  for (const auto& n : order) {
    if (!n) continue;
    OV_ASSIGN(const u8 object, object_at(memory, *n));
    if (object != wall) continue;
    OV_ASSIGN(const u16 word, unit_word_at(memory, *n));
    if ((word & kStructureMark) == 0) continue;
    const u32 j = (word >> 5) & 0x3FFu;
    if (j >= mm::kStructureSlots) return unported("SetMurAllentour structure index beyond pool", kSurroundSite);
    OV_ASSIGN(const u16 shape, footprints::combination(memory, *n));
    OV_ASSIGN(const u32 rec, mm::structure_record(j));
    OV_TRY(memory.put(rec, structure::kOrderParameter, shape));
  }
  return {};
}

Status gate_replaces_wall(MemoriaJogo& memory, u16 c) {
  OV_ASSIGN(const Footprint f, footprint(memory, to_u8(StructureType::Wall)));
  if (f.width == 0 || f.height == 0) return {};
  for (u32 i = 0; i < mm::kStructureSlots; ++i) {
    OV_ASSIGN(const u32 rec, mm::structure_record(i));
    OV_ASSIGN(const u8 status, memory.get(rec, structure::kStatus));
    if (status == kStatusFree) continue;
    OV_ASSIGN(const u8 type, memory.get(rec, structure::kType));
    if (type != to_u8(StructureType::Wall)) continue;
    OV_ASSIGN(const u16 t, memory.get(rec, structure::kCell));
    // The footprint position of `c`, when the piece covers it.
    std::optional<u32> n;
    for (u32 r = 0; r < f.height && !n; ++r)
      for (u32 q = 0; q < f.width && !n; ++q)
        if (u32{t} + 256u * r + q == c) n = r * f.width + q;
    if (!n) continue;
    OV_ASSIGN(const u32 solid, core_routines::collision(memory, to_u8(StructureType::Wall), *n));
    if ((solid & 0xFFu) == 0) continue;

    // The wall piece gives way: its record is emptied field by field.
    OV_TRY(memory.put(rec, structure::kStatus, kStatusFree));
    OV_TRY(memory.put(rec, structure::kDeliveries, 0xFFFF));
    OV_TRY(memory.put(rec, structure::kOrderParameter, 0));
    OV_TRY(memory.put(rec, structure::kOrderPhase, 0));
    OV_TRY(memory.put(rec, structure::kProgress, 0));
    OV_TRY(memory.put(rec, structure::kFlightDy, 0));
    OV_TRY(memory.put(rec, structure::kByte0, 255));
    OV_TRY(memory.put(rec, structure::kClaim, 0));
    OV_TRY(memory.put(rec, structure::kDoorDirection, 0));
    OV_TRY(memory.put(rec, structure::kDoorFrame, 0));
    OV_TRY(memory.put(rec, structure::kOrderType, 255));
    OV_TRY(memory.put(rec, structure::kFlightDx, 0));
    OV_TRY(memory.put(rec, structure::kOrderProgress, 0));
    // Its cell gets its unit-map word back and leaves its network.
    return footprints::reset_terrain(memory, i);
  }
  return {};
}

}  // namespace ov_core::construction_sites
