#include "units/hunger.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "combat/death.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "services/requests.hpp"
#include "services/unit_voices.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/record_field.hpp"
#include "state/record_reader.hpp"
#include "state/registers.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "units/bags.hpp"
#include "units/builder.hpp"
#include "units/cell_search.hpp"
#include "units/eating.hpp"
#include "units/spawn.hpp"
#include "util/bytes.hpp"

namespace ov_core::hunger {

namespace {

namespace mm = memory_map;

// Where the refusals and the sounds are reported.
constexpr u32 kSetSite = 0x453B8B;
constexpr u32 kSearchSite = 0x477BF0;
constexpr u32 kStarvingSound = 0x452E2A;

constexpr u32 kLargestRadius = 0x7FFE;
constexpr u32 kFullReserve = 4;
constexpr u32 kFoodStock = 3;       // food a player must hold before a unit walks to a cave
constexpr i32 kCaveReach = 1600;    // squared distance
constexpr u8 kResourceEntry = 2;    // bag code of a resource
constexpr u8 kFood = 1;             // resource 1
constexpr u32 kPlayers = 4;         // owners with a stock
constexpr u32 kMapCells = 0x10000;  // a map layer's bytes, one per cell

bool complains(u8 type) { return type != 0 && type != 3 && type != 10 && type != 25; }

Status head_for(MemoriaJogo& m, u32 unit, u32 r, u16 eating, u16 cell) {
  OV_TRY(m.put(r, unit::kEatingStructure, eating));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::Hungry)));
  OV_TRY(m.put(r, unit::kDestination, cell));
  OV_TRY(spawn::release(m, unit));
  return m.put(r, unit::kPathState, 0);
}

// Whether the player holds at least `amount` food; owners without a stock
// (the monsters, nobody) hold none.
Result<bool> holds_food(MemoriaJogo& m, u8 player, u16 amount) {
  if (player >= kPlayers) return false;
  return core_routines::has_resources(m, player, amount, 0, 0);
}

// The ring (the larger of the column and row distances) of the cell nearest
// to (x, y) within `last` rings, on the map of `width` by `height` cells, whose
// code lies in [low, high]; last + 1 when there is none.
i32 nearest_ring(ByteView codes, i32 x, i32 y, i32 last, i32 width, i32 height, u8 low, u8 high) {
  i32 nearest = last + 1;
  if (low > high) return nearest;
  const u8 span = static_cast<u8>(high - low);
  const i32 left = std::max(x - last, 0);
  const i32 right = std::min(x + last, width - 1);
  const i32 top = std::max(y - last, 0);
  const i32 bottom = std::min(y + last, height - 1);
  for (i32 py = top; py <= bottom; ++py) {
    const u8* row = codes.data() + std::size_t{256} * static_cast<std::size_t>(py);
    // Most rows hold no wanted cell: a test of the whole row first.
    bool any = false;
    for (i32 px = left; px <= right; ++px) any |= static_cast<u8>(row[px] - low) <= span;
    if (!any) continue;
    const i32 dy = py < y ? y - py : py - y;
    for (i32 px = left; px <= right; ++px) {
      if (static_cast<u8>(row[px] - low) > span) continue;
      const i32 dx = px < x ? x - px : px - x;
      nearest = std::min(nearest, std::max(dx, dy));
    }
  }
  return nearest;
}

}  // namespace

Status set(MemoriaJogo& m, u32 unit32) {
  const u32 unit = unit32 & 0xFFFFu;
  if (unit >= mm::kUnitSlots) return unported("EnginSetFatigue unit", kSetSite);
  OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
  // Fed, or already going to eat.
  OV_ASSIGN(const u16 reserve, m.get(r, unit::kFood));
  OV_ASSIGN(const u8 state, m.get(r, unit::kState));
  if (reserve == kFullReserve || state == to_u8(UnitState::Hungry)) return {};
  // What it was doing, to come back to.
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  OV_TRY(m.put(r, unit::kSavedState, state));
  OV_TRY(m.put(r, unit::kSavedDestination, destination));
  // A food sack near it.
  OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
  OV_ASSIGN(const u16 sack, free_veget(m, cell, kFoodSearchRadius, kFoodSack, kFoodSack, unit));
  if (sack != kNone) return head_for(m, unit, r, kNone, sack);
  // Else a cave, while the owner has food to give.
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const bool stocked, holds_food(m, owner, kFoodStock));
  if (!stocked) return {};
  OV_ASSIGN(const u16 cave, nearby(m, cell, owner));
  if (cave == kNone) {
    OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
    OV_ASSIGN(const u16 counter, m.get(r, unit::kHungerCounter));
    if (owner == local && counter == 1)
      OV_TRY(eating::sound_at(m, static_cast<u16>(unit), kComplaint, builder::kBlowSoundSite));
    return {};
  }
  OV_ASSIGN(const u32 door, core_routines::building_cell(m, cave));
  return head_for(m, unit, r, cave, static_cast<u16>(door));
}

namespace {

struct Threshold {
  u32 bonus = 0;
  u16 period = 0;
};

// The owner's fatigue bonus for unit type t, then the type's hunger period,
// read as economy::bonus and the type's record give them. Both lie in the
// program's data: read in one view when they lie in one region, as in a
// loaded game; else one after the other, failing where they would.
__attribute__((always_inline)) inline Result<Threshold> threshold_parts(const MemoriaJogo& memory, u8 owner, u8 t) {
  static_assert(unit_bonus::kRead[0].offset == unit_bonus::kFatigue.offset && unit_bonus::kRead[0].size == 2);
  Threshold parts;
  const u32 period_at = mm::unit_type_record(t) + unit_type::kHungerPeriod.offset;
  if (owner != 4 && owner != 200) {
    const u32 bonus_at = economy::bonus_entry(owner, t) + unit_bonus::kFatigue.offset;
    const u32 first = std::min(period_at, bonus_at);
    const u32 end = std::max(period_at, bonus_at) + 2u;
    if (const auto view = memory.read(first, end - first)) {
      parts.bonus = le::u16_at(view->data() + (bonus_at - first));
      parts.period = le::u16_at(view->data() + (period_at - first));
      return parts;
    }
  }
  OV_ASSIGN(parts.bonus, economy::bonus(memory, owner, t, 0, 0));
  OV_ASSIGN(parts.period, memory.get(mm::unit_type_record(t), unit_type::kHungerPeriod));
  return parts;
}

// One frame of the hunger count of unit i, whose record `u` is read through
// `fields` (a record::Reader, which sees the count's write).
template <class Fields>
__attribute__((always_inline)) inline Result<u32> count(MemoriaJogo& memory, u32 i, u32 u, Fields& fields) {
  // A unit off the map does not tire.
  OV_ASSIGN(const u8 placed, fields.get(unit::kPlaced));
  if (placed == 0) return (structure::kSize * i) & 0x1FFFF00u;
  // Machines and flyers do not tire.
  OV_ASSIGN(const u8 t, fields.get(unit::kType));
  if (t >= 11 && t <= 17) return 1u;
  // The threshold's parts: the type's hunger period, the owner's fatigue
  // bonus for the type (a player's; the monsters and nobody have none) and
  // the unit's own.
  OV_ASSIGN(const u8 owner, fields.get(unit::kOwner));
  OV_ASSIGN(const Threshold parts, threshold_parts(memory, owner, t));
  const u32 b = parts.bonus;
  const u16 v = parts.period;
  OV_ASSIGN(const u8 e, fields.get(unit::kHungerBonus));
  // One more tick of hunger.
  OV_ASSIGN(const u16 before, fields.get(unit::kHungerCounter));
  const u16 f = static_cast<u16>(before + 1u);
  OV_TRY(memory.put(u, unit::kHungerCounter, f));
  // Hungry once the count reaches the threshold.
  const u32 threshold = v + b + e;
  if (f < (threshold & 0xFFFFu)) return b;
  // One unit of food eaten.
  OV_ASSIGN(const u16 energy, memory.get(u, unit::kFood));
  if (energy != 0) {
    OV_TRY(memory.put(u, unit::kHungerCounter, 0));
    OV_TRY(memory.put(u, unit::kFood, static_cast<u16>(energy - 1u)));
    return energy;
  }
  // Nothing left to eat.
  OV_TRY(starve(memory, i, threshold));
  return 0u;
}

}  // namespace

Result<u32> tick(MemoriaJogo& memory, u32 unit_index) {
  const u32 i = unit_index & 0xFFFFu;
  OV_ASSIGN(const u32 u, mm::unit_record(memory, i));
  // The unit's fields, read in one lookup before the count is written.
  const record::Reader<unit::kSize> fields(memory, u);
  return count(memory, i, u, fields);
}

Result<u32> tick(MemoriaJogo& memory, u32 unit_index, const record::Reader<unit::kSize>& fields) {
  return count(memory, unit_index & 0xFFFFu, fields.base(), fields);
}

Status starve(MemoriaJogo& m, u32 unit32, u32 period) {
  const u32 unit = unit32 & 0xFFFFu;
  OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  OV_ASSIGN(const u16 counter, m.get(r, unit::kHungerCounter));
  // The local player hears a starving unit at the end of its period.
  if (owner == local && complains(type) && counter == static_cast<u16>(period)) {
    OV_ASSIGN(const u16 cell, m.get(r, unit::kCell));
    OV_ASSIGN(const u32 seen, core_routines::cell_test(m, cell, local, core_routines::CellTest::TerrainEstDecouvert));
    if ((seen & 0xFFu) != 0) {
      OV_ASSIGN(const u32 volume, unit_voices::unit_volume(m, static_cast<u16>(unit)));
      OV_TRY(m.put(r, unit::kSoundMark, 0));
      OV_ASSIGN(const u32 handle, m.get(r, unit::kSound));
      if (handle == 0xFFFFFFFFu) {
        OV_TRY(player::sound(m, kStarvingSound, 1, {0x50, kComplaint | (u32{type} << 16), r + unit::kSound.offset, 0},
                             1, volume));
      }
    }
  }
  // Food it carries is eaten first.
  OV_ASSIGN(const u32 carried, bags::contains(m, r + unit::kBag.offset, kFood, kResourceEntry));
  if (carried != 0) {
    OV_TRY(bags::retire(m, r + unit::kBag.offset, kFood, kResourceEntry));
    OV_TRY(m.put(r, unit::kHungerCounter, 0));
    OV_ASSIGN(const u16 refill, m.get(r, unit::kFoodRefill));
    return m.put(r, unit::kFood, refill);
  }
  // Nothing to eat: hit points lost, or death.
  OV_ASSIGN(const u16 hp, m.get(r, unit::kHitPoints));
  if (hp <= kStarvationLoss) {
    OV_TRY(m.put(r, unit::kHitPoints, 0));
    return death::start_dying(m, static_cast<u16>(unit));
  }
  OV_TRY(m.put(r, unit::kHitPoints, static_cast<u16>(hp - kStarvationLoss)));
  // The next tick comes after the rest of the period.
  OV_ASSIGN(const u16 base, m.get(mm::unit_type_record(type), unit_type::kHungerPeriod));
  return m.put(r, unit::kHungerCounter, static_cast<u16>(base >> 1));
}

Result<u16> free_veget(MemoriaJogo& m, u32 cell32, u32 radius32, u8 low, u8 high, u32 unit) {
  const u32 radius = radius32 & 0xFFFFu;
  if (radius > kLargestRadius) return unported("ChercheVegetLibre radius", kSearchSite);
  const u16 cell = static_cast<u16>(cell32);
  // The search writes nothing: the class map's address, read at the first
  // probe, stands for the whole search, and so do its bytes, read in one view
  // when the map lies in one region (else cell by cell, failing where each
  // probe would).
  std::optional<u32> map;
  ByteView codes;
  const auto wanted = [&](u16 at) -> Result<bool> {
    if (!map) {
      OV_ASSIGN(map, m.u32(mm::kClassMap));
      if (const auto whole = m.read(*map, kMapCells)) codes = *whole;
    }
    u8 code = 0;
    if (!codes.empty()) {
      code = codes[at];
    } else {
      OV_ASSIGN(code, m.u8(*map + at));
    }
    return code >= low && code <= high;
  };
  // The cell itself.
  OV_ASSIGN(const bool here, wanted(cell));
  if (here) {
    OV_ASSIGN(const cell_search::Passage p, cell_search::passage(m, unit, cell, cell_search::kGround));
    if (p.passable) return cell;
  }
  if (radius == 0) return kNone;
  // Then ring by ring: the two top corners, then down both sides, with the
  // top and bottom rows between the corners.
  OV_ASSIGN(const u16 w16, m.u16(mm::kMapWidth));
  OV_ASSIGN(const u16 h16, m.u16(mm::kMapHeight));
  // A cell names its column and row in one byte each.
  const i32 width = std::min<i32>(w16, 256);
  const i32 height = std::min<i32>(h16, 256);
  const i32 x = cell & 0xFF;
  const i32 y = cell >> 8;
  // Rings wholly off the map hold nothing.
  const i32 reach = std::max({x, width - 1 - x, y, height - 1 - y, 0});
  const i32 last = std::min<i32>(static_cast<i32>(radius), reach);
  const auto probe = [&](i32 px, i32 py) -> Result<bool> {
    if (px < 0 || px >= width || py < 0 || py >= height) return false;
    const u16 at = static_cast<u16>(px + 256 * py);
    OV_ASSIGN(const bool code, wanted(at));
    if (!code) return false;
    return cell_search::passable(m, unit, at);
  };
  // With the map's bytes in view, the rings inside the nearest wanted cell
  // are passed over: their probes read nothing else and find nothing. No
  // wanted cell within reach: nothing is found.
  i32 first = 1;
  if (!codes.empty()) {
    const i32 nearest = nearest_ring(codes, x, y, last, width, height, low, high);
    if (nearest > last) return kNone;
    first = std::max(nearest, 1);
  }
  for (i32 v = first; v <= last; ++v) {
    const std::array<std::array<i32, 2>, 2> corners = {{{x - v, y - v}, {x + v, y - v}}};
    for (const auto& [px, py] : corners) {
      OV_ASSIGN(const bool found, probe(px, py));
      if (found) return static_cast<u16>(px + 256 * py);
    }
    for (i32 i = 0; i < 2 * v; ++i) {
      std::array<std::array<i32, 2>, 4> side = {{{x - v, y - v + 1 + i}, {x + v, y - v + 1 + i}}};
      std::size_t n = 2;
      if (i < 2 * v - 1) {
        side[2] = {x - v + 1 + i, y - v};
        side[3] = {x - v + 1 + i, y + v};
        n = 4;
      }
      for (std::size_t k = 0; k < n; ++k) {
        OV_ASSIGN(const bool found, probe(side[k][0], side[k][1]));
        if (found) return static_cast<u16>(side[k][0] + 256 * side[k][1]);
      }
    }
  }
  return kNone;
}

Result<u16> nearby(const MemoriaJogo& m, u16 cell, u8 player) {
  // The owner, the status and the type lie in the eight bytes from the
  // owner's on: one word read of each record tells a standing cave of the
  // player from every other record.
  constexpr u32 kWordAt = structure::kOwner.offset;
  static_assert(structure::kStatus.offset >= kWordAt && structure::kStatus.end() <= kWordAt + 8 &&
                structure::kType.offset >= kWordAt && structure::kType.end() <= kWordAt + 8 &&
                kWordAt + 8 <= structure::kSize);
  constexpr u32 kOwnerShift = 8u * (structure::kOwner.offset - kWordAt);
  constexpr u32 kStatusShift = 8u * (structure::kStatus.offset - kWordAt);
  constexpr u32 kTypeShift = 8u * (structure::kType.offset - kWordAt);
  constexpr u64 kStatusMask = u64{0xFF} << kStatusShift;
  constexpr u64 kKeyMask = u64{0xFF} << kOwnerShift | u64{0xFF} << kTypeShift;
  const u64 key = u64{player} << kOwnerShift | u64{to_u8(StructureType::Cave)} << kTypeShift;
  u16 best = kNone;
  u32 best_distance = 0xFFFFFFFFu;
  // The table in one view when it lies in one region, else record by record.
  const auto table = m.read(mm::kStructureTable, std::size_t{mm::kStructureSlots} * structure::kSize);
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    u8 owner = 0;
    u8 type = 0;
    if (table) {
      const u64 word = le::u64_at(table->data() + std::size_t{structure::kSize} * s + kWordAt);
      if ((word & kStatusMask) == 0 || (word & kKeyMask) != key) continue;
      owner = player;
      type = to_u8(StructureType::Cave);
    } else {
      OV_ASSIGN(const u32 rec, mm::structure_record(s));
      OV_ASSIGN(const u8 status, m.get(rec, structure::kStatus));
      if (status == 0) continue;
      OV_ASSIGN(owner, m.get(rec, structure::kOwner));
      OV_ASSIGN(type, m.get(rec, structure::kType));
    }
    if (owner != player || type != to_u8(StructureType::Cave)) continue;
    OV_ASSIGN(const u32 door, core_routines::building_cell(m, s));
    const i32 dx = (cell & 0xFF) - static_cast<i32>(door & 0xFFu);
    const i32 dy = ((cell >> 8) & 0xFF) - static_cast<i32>((door >> 8) & 0xFFu);
    const i32 d = dx * dx + dy * dy;
    if (d < kCaveReach && static_cast<u32>(d) < best_distance) {
      best = static_cast<u16>(s);
      best_distance = static_cast<u32>(d);
    }
  }
  return best;
}

}  // namespace ov_core::hunger
