#include "units/cell_search.hpp"

#include <algorithm>
#include <optional>

#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/unit_record.hpp"
#include "units/unit_step.hpp"

namespace ov_core::cell_search {

namespace {

namespace mm = memory_map;

// Where each refusal is reported.
constexpr u32 kPassageAddress = 0x442668;
constexpr u32 kVegetRadiusAddress = 0x477962;
constexpr u32 kFreeRadiusAddress = 0x477F27;
constexpr u32 kFreeStackAddress = 0x477EAD;
constexpr u32 kBlockingAddress = 0x42EBA4;

constexpr u32 kLargestRadius = 32766;
// Field cells the searches look for, and those "TerrainEstGc" counts.
constexpr u8 kFieldLowest = 30;
constexpr u8 kFieldHighest = 53;
constexpr u8 kGcLowest = 29;
constexpr u8 kGcHighest = 52;
// Terrain words of the mountains.
constexpr u16 kMountainFirst = 477;
constexpr u16 kMountainLast = 607;

// Stack words of the named free-cell search that hold the upper half of a
// cell found on a left or a right edge.
constexpr u32 kLeftEdgeStackWord = 42;
constexpr u32 kRightEdgeStackWord = 38;

bool crushable_type(u8 t) { return t <= 2 || (t >= 4 && t <= 10) || t == 18 || t == 19 || t == 22 || t >= 26; }

Result<u32> unit_at(const MemoriaJogo& m, u32 unit) {
  if ((unit & 0xFFFFu) >= mm::kUnitSlots) return unported("EnginPeutPasser unit outside unit table", kPassageAddress);
  return mm::unit_record(m, unit);
}

Result<u8> object_code(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
  return m.u8(objects + cell);
}

Result<u8> collision_byte(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u32 collisions, m.u32(mm::kCollisionMap));
  return m.u8(collisions + cell);
}

// The unit standing on `cell` that keeps a large unit out of it, or nothing: the
// first flyer met (a unit of type 16 only while its flag is 50), else the last
// ground unit of another type than 16.
Result<std::optional<u16>> blocker_on(MemoriaJogo& m, u16 cell) {
  std::optional<u16> ground;
  for (u32 v = 0; v < mm::kUnitSlots; ++v) {
    OV_ASSIGN(const u32 r, mm::unit_record(m, v));
    OV_ASSIGN(const u8 state, m.get(r, unit::kState));
    if (state == 0 || state == 4) continue;
    OV_ASSIGN(const u8 placed, m.get(r, unit::kPlaced));
    if (placed == 0) continue;
    OV_ASSIGN(const u8 flying, m.get(r, unit::kAltitude));
    OV_ASSIGN(const u32 covers, unit_step::occupies(m, v, cell, flying != 0 ? kAir : kGround));
    if (covers == 0) continue;
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if (flying != 0) {
      if (type != 16 || flying == 50) return std::optional<u16>{static_cast<u16>(v)};
    } else if (type != 16) {
      ground = static_cast<u16>(v);
    }
  }
  return ground;
}

// The passage test of the four-cell units: every cell of the 2 × 2 block that
// ends at `cell` is free, held by the unit itself, or holds a small unit of
// another owner that a heavy vehicle drives over.
Result<Passage> large_passage(MemoriaJogo& m, u32 unit, u32 r, u16 cell, u8 k, u8 type) {
  if ((cell & 0xFFu) == 0 || (cell >> 8) == 0) return Passage{false, 0x100, cell};
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  bool blocked = false;
  bool tested = false;
  for (const u16 offset : {u16{0}, u16{1}, u16{257}, u16{256}}) {
    const u16 z = static_cast<u16>(cell - offset);
    OV_ASSIGN(const u32 own, unit_step::occupies(m, unit, z, k));
    if (own != 0) continue;
    OV_ASSIGN(const u8 taken, collision_byte(m, z));
    tested = true;
    if ((taken & k) == 0) continue;
    OV_ASSIGN(const std::optional<u16> other, blocker_on(m, z));
    bool crushes = false;
    if ((type == 12 || type == 15) && other) {
      OV_ASSIGN(const u32 o, mm::unit_record(m, *other));
      OV_ASSIGN(const u8 other_owner, m.get(o, unit::kOwner));
      OV_ASSIGN(const u8 other_type, m.get(o, unit::kType));
      crushes = other_owner != owner && crushable_type(other_type);
    }
    if (!crushes) blocked = true;  // every cell is still looked at
  }
  return Passage{!blocked, blocked ? 0x100u : 0x101u, tested ? 1u : cell};
}

// --- The square spiral ---------------------------------------------------------------------------

enum class Edge : u8 { Left, Right, Top, Bottom };

struct Probe {
  u16 cell = 0;
  i32 dx = 0;
  i32 dy = 0;
  Edge edge = Edge::Left;
};

struct MapSize {
  i32 width = 0;   // columns a cell number can name, at most 256
  i32 height = 0;  // rows, at most 256
};

Result<MapSize> map_size(const MemoriaJogo& m) {
  OV_ASSIGN(const u16 w, m.u16(mm::kMapWidth));
  OV_ASSIGN(const u16 h, m.u16(mm::kMapHeight));
  // A cell holds its column and row in one byte each: nothing lies past 256.
  return MapSize{std::min<i32>(w, 256), std::min<i32>(h, 256)};
}

// Rings r = first .. last around (x, y) in the legacy order, probes off the map
// skipped; `accept` (cell, code) decides. Rings that lie wholly off the map are
// not walked: they could not find anything nor read anything.
template <class Accept>
Result<std::optional<Probe>> spiral(MemoriaJogo& m, i32 x, i32 y, u32 first, u32 last, Accept&& accept) {
  OV_ASSIGN(const MapSize size, map_size(m));
  if (size.width == 0 || size.height == 0) return std::optional<Probe>{};
  const i32 reach = std::max({x, size.width - 1 - x, y, size.height - 1 - y});
  const u32 bound = std::min<u32>(last, static_cast<u32>(std::max(reach, 0)));
  OV_ASSIGN(const u32 objects, m.u32(mm::kClassMap));
  auto probe = [&](i32 px, i32 py, Edge edge) -> Result<std::optional<Probe>> {
    if (px < 0 || px >= size.width || py < 0 || py >= size.height) return std::optional<Probe>{};
    const u16 cell = static_cast<u16>(px + 256 * py);
    OV_ASSIGN(const u8 code, m.u8(objects + cell));
    OV_ASSIGN(const bool taken, accept(cell, code));
    if (!taken) return std::optional<Probe>{};
    return std::optional<Probe>{Probe{cell, px - x, py - y, edge}};
  };
  for (u32 ring = first; ring <= bound; ++ring) {
    const i32 r = static_cast<i32>(ring);
    for (i32 j = 0; j <= 2 * r; ++j) {
      OV_ASSIGN(std::optional<Probe> p, probe(x - r, y - r + j, Edge::Left));
      if (p) return p;
      OV_ASSIGN(p, probe(x + r, y - r + j, Edge::Right));
      if (p) return p;
      if (j > 0 && j < 2 * r) {
        OV_ASSIGN(p, probe(x - r + j, y - r, Edge::Top));
        if (p) return p;
        OV_ASSIGN(p, probe(x - r + j, y + r, Edge::Bottom));
        if (p) return p;
      }
    }
  }
  return std::optional<Probe>{};
}

u32 offset_of(const Probe& p) { return static_cast<u32>(p.dx + 256 * p.dy); }

// --- The blocking test ---------------------------------------------------------------------------

Result<bool> friendly(const MemoriaJogo& m, u8 a, u8 b) {
  if (a == b) return true;
  if (a > 4 || b > 4) return false;
  OV_ASSIGN(const u32 players, m.u32(mm::kPlayerRecordsCurrent));
  OV_ASSIGN(const u8 mask, m.get(players + alliance::kSize * a, alliance::kAllies));
  return ((mask >> b) & 1u) != 0;
}

Result<state::Registers> blocking(MemoriaJogo& m, state::Registers regs, u32 full_level) {
  OV_ASSIGN(const u16 d, m.u16(mm::kPathRequestUnit));
  const u32 e = regs.eax & 0xFFFFu;
  if (d >= mm::kUnitSlots || e >= mm::kUnitSlots) return unported("Blocking unit index", kBlockingAddress);
  OV_ASSIGN(const u32 rd, mm::unit_record(m, d));
  OV_ASSIGN(const u32 re, mm::unit_record(m, e));
  // Whether the unit faces about the way the routed unit goes.
  OV_ASSIGN(const u8 wanted, m.get(re, unit::kWantedDirection));
  const i32 diff = static_cast<i32>(wanted) - static_cast<i32>(regs.ecx & 0xFFu);
  i32 q = diff / 2;
  if (diff < -9) q += 8;
  q = q > 4 ? q - 7 : q + 1;
  const bool similar = q >= 0 && q <= 2;
  OV_ASSIGN(const u8 d_owner, m.get(rd, unit::kOwner));
  OV_ASSIGN(const u8 e_owner, m.get(re, unit::kOwner));
  OV_ASSIGN(const bool friends, friendly(m, d_owner, e_owner));
  OV_ASSIGN(const u8 d_type, m.get(rd, unit::kType));
  OV_ASSIGN(const u8 e_type, m.get(re, unit::kType));
  const bool heavy =
      (e_type >= 11 && e_type <= 17) || e_type == 3 || e_type == 20 || e_type == 21 || (e_type >= 23 && e_type <= 25);
  const bool crush = (d_type == 12 || d_type == 15) && !heavy;
  // Whether the unit is on its way somewhere.
  OV_ASSIGN(const u16 e_cell, m.get(re, unit::kCell));
  OV_ASSIGN(const u16 e_dest, m.get(re, unit::kDestination));
  OV_ASSIGN(const u8 e_state, m.get(re, unit::kState));
  bool moving = e_dest != e_cell;
  if (moving && (e_type <= 1 || e_type == 20 || e_type == 21) && e_state == 1) {
    OV_ASSIGN(const u8 phase, m.get(re, unit::kAttackPhase));
    moving = phase != 1;
  } else if (moving && (e_type == 6 || e_type == 7) && e_state == 15) {
    OV_ASSIGN(const u8 step, m.get(re, unit::kWorkStep));
    moving = step != 1;
  }
  u32 level = 0;
  if (friends) {
    OV_ASSIGN(const u8 standing_blocks, m.u8(mm::kStandingAllies));
    if ((moving && similar) || (!moving && standing_blocks != 0)) level = full_level;
  } else if (crush) {
    level = 1;
  } else if (moving && similar) {
    level = full_level;
  }
  regs.eax = level + (moving ? 256u : 0u);
  return regs;
}

}  // namespace

Result<Passage> passage(MemoriaJogo& m, u32 unit, u32 cell32, u32 search_class) {
  OV_ASSIGN(const u32 r, unit_at(m, unit));
  const u16 cell = static_cast<u16>(cell32);
  const u8 k = static_cast<u8>(search_class);
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type > 25) return unported("EnginPeutPasser search type", kPassageAddress);
  if (is_large(type)) return large_passage(m, unit & 0xFFFFu, r, cell, k, type);
  // A unit may always stay where it stands or step back home, on its own layer.
  OV_ASSIGN(const u8 flying, m.get(r, unit::kAltitude));
  const bool own_layer = k == kGround ? flying == 0 : flying != 0;
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (own_layer && state != to_u8(UnitState::OffMap)) {
    OV_ASSIGN(const u16 at, m.get(r, unit::kCell));
    OV_ASSIGN(const u16 home, m.get(r, unit::kNextCell));
    if (cell == at || cell == home) return Passage{true, 0x101, cell};
  }
  OV_ASSIGN(const u8 taken, collision_byte(m, cell));
  const bool free = (taken & k) == 0;
  return Passage{free, free ? 0x101u : 0x100u, 1};
}

Result<bool> passable(MemoriaJogo& m, u32 unit, u32 cell) { return passable_layer(m, unit, cell, kGround); }

Result<bool> passable_layer(MemoriaJogo& m, u32 unit, u32 cell, u32 search_class) {
  OV_ASSIGN(const Passage p, passage(m, unit, cell, search_class));
  return p.passable;
}

Result<bool> gc(const MemoriaJogo& m, u16 cell) {
  OV_ASSIGN(const u8 code, object_code(m, cell));
  return code >= kGcLowest && code <= kGcHighest;
}

Result<state::Registers> veget_regs(MemoriaJogo& m, const state::Registers& regs) {
  const u32 radius = regs.ecx & 0xFFFFu;
  if (radius > kLargestRadius) return unported("ChercheVeget radius", kVegetRadiusAddress);
  const u8 lowest = static_cast<u8>(regs.edx);
  const u8 highest = static_cast<u8>(regs.ebx);
  const u16 centre = static_cast<u16>(regs.eax);
  state::Registers out = regs;
  // The centre first.
  OV_ASSIGN(const u8 here, object_code(m, centre));
  if (here >= lowest && here <= highest) return out;
  if (radius == 0) {
    out.eax = kNotFound;
    return out;
  }
  // Then ring by ring; every probe leaves its code in ebx's second byte.
  auto accept = [&](u16, u8 code) -> Result<bool> {
    out.ebx = (out.ebx & 0xFFFF00FFu) | (u32{code} << 8);
    return code >= lowest && code <= highest;
  };
  OV_ASSIGN(const std::optional<Probe> found, spiral(m, centre & 0xFF, centre >> 8, 1, radius, accept));
  out.eax = found ? regs.eax + offset_of(*found) : kNotFound;
  return out;
}

Result<u32> veget(MemoriaJogo& m, u32 cell, u32 radius, u8 lowest, u8 highest) {
  state::Registers regs;
  regs.eax = cell;
  regs.edx = lowest;
  regs.ebx = highest;
  regs.ecx = radius;
  OV_ASSIGN(const state::Registers out, veget_regs(m, regs));
  return out.eax;
}

Result<state::Registers> free_regs(MemoriaJogo& m, const state::Registers& regs, bool named) {
  const u32 radius = regs.ecx & 0xFFFFu;
  if (radius > kLargestRadius) return unported("ChercheGcLibre radius", kFreeRadiusAddress);
  const u16 centre = static_cast<u16>(regs.eax);
  const u32 unit = regs.edx & 0xFFFFu;
  state::Registers out = regs;
  // A field cell the unit may enter; the test's working words go to edx and ecx.
  auto accept = [&](u16 cell, u8 code) -> Result<bool> {
    if (code < kFieldLowest || code > kFieldHighest) return false;
    OV_ASSIGN(const Passage p, passage(m, unit, cell, kGround));
    out.edx = p.status;
    out.ecx = p.cell_word;
    return p.passable;
  };
  OV_ASSIGN(const u8 here, object_code(m, centre));
  OV_ASSIGN(const bool centre_free, accept(centre, here));
  if (centre_free) {
    out.eax = centre;
    return out;
  }
  // One ring fewer than the vegetation search for the same radius.
  if (radius < 2) {
    out.eax = kNotFound;
    return out;
  }
  OV_ASSIGN(const std::optional<Probe> found, spiral(m, centre & 0xFF, centre >> 8, 1, radius - 1, accept));
  if (!found) {
    out.eax = kNotFound;
  } else if (found->edge == Edge::Top || found->edge == Edge::Bottom) {
    out.eax = regs.eax + offset_of(*found);
  } else if (!named) {
    out.eax = found->cell;
  } else {
    // The legacy routine rebuilds the upper half from a word of its caller's frame.
    if (regs.esp == 0) return unported("ChercheGcLibre stack residue", kFreeStackAddress);
    const u32 word = regs.esp - (found->edge == Edge::Left ? kLeftEdgeStackWord : kRightEdgeStackWord);
    OV_ASSIGN(const u16 upper, m.u16(word));
    out.eax = found->cell + 65536u * upper;
  }
  return out;
}

Result<u16> free_gc(MemoriaJogo& m, u16 cell, u32 radius, u16 unit) {
  state::Registers regs;
  regs.eax = cell;
  regs.edx = unit;
  regs.ecx = radius;
  OV_ASSIGN(const state::Registers out, free_regs(m, regs, false));
  return static_cast<u16>(out.eax);
}

Result<state::Registers> field_search(MemoriaJogo& m, const state::Registers& regs) {
  state::Registers in = regs;
  in.eax = regs.eax & 0xFFFFu;
  in.edx = kFieldLowest;
  in.ebx = kFieldHighest;
  OV_ASSIGN(const state::Registers found, veget_regs(m, in));
  state::Registers out = regs;
  out.eax = found.eax;
  return out;
}

Result<state::Registers> field_test(MemoriaJogo& m, const state::Registers& regs) {
  OV_ASSIGN(const bool field, gc(m, static_cast<u16>(regs.eax)));
  state::Registers out = regs;
  out.eax = field ? 1u : 0u;
  return out;
}

Result<state::Registers> free_field(MemoriaJogo& m, const state::Registers& regs) { return free_regs(m, regs, true); }

Result<state::Registers> crushes(MemoriaJogo&, const state::Registers& regs) {
  const u8 type = static_cast<u8>(regs.eax);
  state::Registers out = regs;
  out.eax = (regs.eax & 0xFFFFFF00u) | ((type == 12 || type == 15) ? 1u : 0u);
  return out;
}

Result<state::Registers> blocks_directly(MemoriaJogo& m, const state::Registers& regs) { return blocking(m, regs, 2); }
Result<state::Registers> blocks_indirectly(MemoriaJogo& m, const state::Registers& regs) {
  return blocking(m, regs, 1);
}

Result<state::Registers> mountain(MemoriaJogo& m, const state::Registers& regs) {
  state::Registers r = regs;
  OV_ASSIGN(const u32 words, m.u32(mm::kTerrainWords));
  OV_ASSIGN(const u16 word, m.u16(words + 2 * (r.eax & 0xFFFFu)));
  r.eax = (u32{word} & 0xFF00u) + ((word >= kMountainFirst && word <= kMountainLast) ? 1u : 0u);
  return r;
}

namespace {

constexpr frame::RegisterRow kRows[] = {
    {"ChercheVeget", veget_regs},
    {"ChercheGc", field_search},
    {"TerrainEstGc", field_test},
    {"ChercheGcLibre", free_field},
    {"TypeEnginPeutEcraser", crushes},
    {"IsDirectlyBlocking", blocks_directly},
    {"IsIndirectlyBlocking", blocks_indirectly},
    {"TerrainEstMontagne", mountain},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::cell_search
