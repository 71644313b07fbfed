/*
 * Takes a structure down one step per call of dismantle: its solid cells open, its occupants leave
 * one by one, its ruin points wear away under smoke, and at last rubble covers the ground and the
 * record becomes free. The structure record carries the state from call to call, so a caller
 * repeats dismantle until the status reads 0. The stored dismantled owner passes from dismantle to
 * removal, which uses it to drop a stale selection. Smoke is chosen by type and remaining ruin
 * points and reaches the map through explosion. Apart from these steps, admits is a pure test that
 * changes nothing.
 */
#include "structures/dismantling.hpp"

#include <initializer_list>

#include "combat/structure_hits.hpp"
#include "services/core_routines.hpp"
#include "services/discovery.hpp"
#include "services/requests.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/footprints.hpp"
#include "structures/structure_step.hpp"
#include "units/bags.hpp"
#include "units/recruitment.hpp"

namespace ov_core::dismantling {

namespace mm = memory_map;

namespace {

// Owner value of a neutral structure. It lies past the player range, so it must not index a
// per-player table.
constexpr u8 kNobody = 200;
constexpr u32 kPlayers = 4;

// Ground tiles: an 8 x 8 tiling of words 349 to 412; rubble words 413 to 420
// and rubble objects 12 to 22.
constexpr u16 kGroundTile = 349;
constexpr u16 kRubbleTile = 413;
constexpr u8 kRubbleObject = 12;

// One smoke object and its place relative to the structure's top-left cell: offset 514 is 2 x 256
// + 2, two rows down and two columns right.
struct Puff {
  u16 offset;  // + 1 one column right, + 256 one row down
  u8 object;
};
// The bounds of a table's bands must ascend, because each band starts where the one before it
// ends.
struct Band {
  u16 below;  // the band holds ruin points below this, from the last band's bound
  std::initializer_list<Puff> puffs;
};
// The puffs in always are tried on each smoke step; at most one band adds its own.
struct Smoke {
  std::initializer_list<Puff> always;
  std::initializer_list<Band> bands;
};

// Smoke by structure type; types 9 and 12 have none.
const Smoke& smoke_of(u8 type) {
  // The tables are static because the function returns a reference and an initializer_list only
  // points at its elements; a table on the stack would leave the caller with dangling memory.
  static const Smoke kNone{{}, {}};
  static const Smoke k0{{{0, 61}, {1, 59}}, {{130, {{256, 64}}}, {160, {{257, 65}}}}};
  static const Smoke k1{{{257, 61}, {258, 59}, {515, 59}, {514, 60}, {513, 59}},
                        {{80, {{512, 64}}}, {110, {{771, 65}}}, {140, {{770, 63}}}, {160, {{768, 63}, {769, 64}}}}};
  static const Smoke k2{
      {{513, 60}, {515, 61}, {770, 60}, {515, 59}},
      {{40, {{260, 63}}}, {80, {{514, 64}, {773, 63}}}, {130, {{768, 63}, {769, 64}}}, {160, {{771, 65}, {772, 64}}}}};
  static const Smoke k3{{{257, 61}, {259, 59}, {258, 59}, {515, 60}},
                        {{80, {{260, 63}}}, {130, {{256, 65}}}, {180, {{512, 64}, {514, 65}}}}};
  static const Smoke k4{{{0, 59}, {1, 61}}, {{90, {{258, 63}}}, {130, {{256, 64}}}, {190, {{513, 65}}}}};
  // The bands shed puffs as the ruin points rise: four below 50, three from 50 to 79, two from 80
  // to 109, then one up to 159. Read the other way, smoke thickens as the ruin wears down.
  static const Smoke k5{{{768, 63}, {3, 60}, {514, 60}, {258, 61}},
                        {{50, {{515, 64}, {257, 63}, {769, 64}, {512, 63}}},
                         {80, {{257, 63}, {769, 64}, {512, 63}}},
                         {110, {{769, 64}, {512, 63}}},
                         {140, {{770, 65}}},
                         {160, {{772, 64}}}}};
  static const Smoke k6{
      {{513, 60}, {515, 61}, {770, 60}, {515, 59}},
      {{40, {{260, 63}}}, {80, {{770, 64}, {773, 63}}}, {130, {{768, 63}, {769, 64}}}, {160, {{771, 65}, {772, 64}}}}};
  static const Smoke k7{{{259, 59}, {258, 60}, {257, 60}, {512, 61}, {513, 59}},
                        {{70, {{515, 63}}}, {130, {{514, 65}}}, {180, {{513, 65}}}}};
  static const Smoke k8{
      {{513, 60}, {515, 61}, {770, 60}, {515, 59}},
      {{50, {{260, 63}}}, {120, {{514, 64}, {773, 63}}}, {170, {{768, 63}, {769, 64}}}, {190, {{771, 65}, {772, 64}}}}};
  static const Smoke k10{{{1, 59}}, {{60, {{258, 63}}}, {120, {{256, 64}}}, {180, {{257, 63}}}}};
  static const Smoke k13{{{257, 61}, {259, 59}, {258, 60}},
                         {{120, {{513, 63}}}, {150, {{514, 65}}}, {180, {{512, 64}}}}};
  static const Smoke k14{{{259, 59}, {258, 60}, {257, 60}, {512, 61}, {513, 59}},
                         {{90, {{515, 63}}}, {140, {{770, 65}}}, {180, {{512, 64}, {769, 65}}}}};
  static const Smoke k15{{{514, 59}, {257, 60}, {514, 61}},
                         {{60, {{771, 63}}}, {120, {{770, 65}}}, {180, {{769, 64}, {771, 64}}}}};
  static const Smoke k16{{{258, 59}, {257, 60}, {512, 60}, {514, 61}},
                         {{90, {{770, 63}}}, {120, {{771, 65}, {768, 64}}}, {180, {{769, 65}, {772, 64}}}}};
  // The empty first band matters: it keeps ruin points 0 to 59 without extra smoke. Without it the
  // next band would start at 0 instead of 60.
  static const Smoke k17{{{1, 59}, {257, 60}}, {{60, {}}, {120, {{0, 63}}}, {180, {{1, 65}}}}};
  static const Smoke k18{{{514, 59}, {257, 60}, {514, 61}},
                         {{60, {{259, 64}}}, {120, {{513, 64}, {514, 65}}}, {180, {{513, 64}, {515, 65}}}}};
  static const Smoke k19{{{256, 59}, {257, 60}}, {{60, {{514, 63}}}, {120, {{512, 64}}}, {180, {{513, 65}}}}};
  switch (as_structure_type(type)) {
    case StructureType::Type0:
      return k0;
    case StructureType::Type1:
      return k1;
    case StructureType::Sanctuary:
      return k2;
    case StructureType::Cave:
      return k3;
    case StructureType::Depot:
      return k4;
    case StructureType::Workshop:
      return k5;
    case StructureType::School:
      return k6;
    case StructureType::Laboratory:
      return k7;
    case StructureType::Hangar:
      return k8;
    case StructureType::Turret10:
    case StructureType::Turret11:
      return k10;
    case StructureType::Type13:
      return k13;
    case StructureType::Garage:
      return k14;
    case StructureType::Type15:
    case StructureType::Temple:
      return k15;
    case StructureType::TradingPost:
      return k16;
    case StructureType::Crystal:
      return k17;
    case StructureType::AirshipPort:
      return k18;
    case StructureType::Hospital:
    case StructureType::Barracks:
      return k19;
    default:
      return kNone;
  }
}

// Address of the record of structure s. An index past the table fails here, before an address
// outside the table can be read or written.
Result<u32> structure_of(u32 s) {
  if (s >= mm::kStructureSlots)
    return unported("building_dismantle structure outside structure table", structure_step::kLoopSite);
  return mm::structure_record(s);
}

// The footprint of the structure's type; types past the 22-entry table have none to read.
struct Footprint {
  u8 type;
  u16 origin;
  u16 width;
  u16 height;
};
// Fails on a type past the table instead of answering an empty footprint, so no caller goes on
// with made-up sizes.
Result<Footprint> footprint(const MemoriaJogo& m, u32 r) {
  Footprint f{};
  OV_ASSIGN(f.type, m.get(r, structure::kType));
  OV_ASSIGN(f.origin, m.get(r, structure::kCell));
  if (f.type >= structure_type::kTypes) return unported("building_dismantle structure type", structure_step::kLoopSite);
  const u32 tr = mm::kStructureTypes + structure_type::kSize * f.type;
  OV_ASSIGN(f.width, m.get(tr, structure_type::kWidth));
  OV_ASSIGN(f.height, m.get(tr, structure_type::kHeight));
  return f;
}

// A row is 256 cells and the sum wraps to 16 bits. Origin 2580 is column 20, row 10; row 1, column
// 2 of the footprint gives 2580 + 256 + 2 = 2838, column 22, row 11.
u16 cell_at(const Footprint& f, u32 row, u32 column) { return static_cast<u16>(f.origin + 256u * row + column); }

// Whether the structure still holds someone who leaves before the ruin wears down.
Result<bool> occupied(MemoriaJogo& m, u32 r, u8 type) {
  // Barracks are asked for troops alone, a sanctuary for troops and then colonists, any other type
  // for colonists alone. While the answer is true, dismantle never reaches the ruin points.
  const u32 bag = r + structure::kBag.offset;
  if (type == to_u8(StructureType::Barracks) || type == to_u8(StructureType::Sanctuary)) {
    OV_ASSIGN(const bool troops, bags::holds_troop(m, bag));
    if (troops) return true;
    if (type == to_u8(StructureType::Barracks)) return false;
  }
  OV_ASSIGN(const u32 colonists, bags::contains(m, bag, to_u8(UnitType::Colonist), bags::code::kUnit));
  return (colonists & 0xFFFFu) != 0;
}

// Final step; r must be the record address of structure a. Status 0 makes the record available to
// the next construction site, so nothing may rely on the index still meaning this structure
// afterwards.
Status removal(MemoriaJogo& m, u32 a, u32 r) {
  // Ground tiles go down before the rubble: cells that keep an object or get a rubble object show
  // plain ground, and the rubble words below overwrite the others. Run later, this call would wipe
  // those words. The next line calls a different function of the same name, from footprints.
  OV_TRY(reset_terrain(m, a, false));
  OV_TRY(footprints::reset_terrain(m, a));
  OV_TRY(discovery::structure_minimap(m, a, false));
  // The record.
  OV_TRY(m.put(r, structure::kStatus, 0));
  OV_TRY(m.put(r, structure::kProgress, 0));
  OV_TRY(m.put(r, structure::kByte0, 0xFF));
  OV_TRY(m.put(r, structure::kClaim, 0));
  OV_TRY(m.put(r, structure::kDoorDirection, 0));
  OV_TRY(m.put(r, structure::kDoorFrame, 0));
  OV_TRY(m.put(r, structure::kOrderType, 0xFF));
  OV_TRY(m.put(r, structure::kDeliveries, 0xFFFF));
  OV_TRY(m.put(r, structure::kOrderParameter, 0));
  OV_TRY(m.put(r, structure::kOrderPhase, 0));
  OV_TRY(m.put(r, structure::kFlightDx, 0));
  OV_TRY(m.put(r, structure::kFlightDy, 0));
  OV_TRY(m.put(r, structure::kOrderProgress, 0));
  // The selection of the player whose structure was dismantled last; only
  // players 0 to 3 have one (the word after player 3's is another table's).
  OV_ASSIGN(const u8 o, m.u8(mm::kDismantledOwner));
  if (o < kPlayers) {
    OV_ASSIGN(const u16 selected, m.u16(mm::kSelectedStructures + 2u * o));
    // The selection is emptied only if it still names this structure; another choice of the player
    // stays.
    if (selected == a) OV_TRY(m.set_u16(mm::kSelectedStructures + 2u * o, 0xFFFF));
  }
  // Put out for every player it was lit for.
  for (u32 p = 0; p < kPlayers; ++p) {
    // One byte per player. The light is put out before its byte is cleared, and players without it
    // are skipped.
    OV_ASSIGN(const u8 lit, m.u8(r + structure::kLit.offset + p));
    if (lit == 0) continue;
    OV_TRY(core_routines::building_light(m, a, p, 0));
    OV_TRY(m.set_u8(r + structure::kLit.offset + p, 0));
  }
  // Rubble over the footprint; a cell with an object keeps it.
  OV_ASSIGN(const Footprint f, footprint(m, r));
  OV_ASSIGN(const u32 terrain, m.u32(mm::kTerrainWords));
  for (u32 row = 0; row < f.height; ++row) {
    for (u32 column = 0; column < f.width; ++column) {
      const u16 cell = cell_at(f, row, column);
      // Drawn before the object test, so a cell that keeps its object uses up a random number too.
      // Moving it below the test would change the numbers the later cells get.
      OV_ASSIGN(const u32 r1, core_routines::random(m));
      OV_ASSIGN(const u8 object, mm::layer_u8(m, mm::kClassMap, cell));
      if (object != 0) continue;
      // One draw in three places a rubble object, 12 + (0 to 10); the others change the ground
      // word to 413 + (0 to 7).
      if (r1 % 3 == 0) {
        OV_ASSIGN(const u32 r2, core_routines::random(m));
        OV_TRY(mm::set_layer_u8(m, mm::kClassMap, cell, static_cast<u8>(kRubbleObject + r2 % 11)));
      } else {
        OV_ASSIGN(const u32 r3, core_routines::random(m));
        OV_TRY(m.set_u16(terrain + ((2u * cell) & 0x1FFFEu), static_cast<u16>(kRubbleTile + (r3 & 7u))));
      }
    }
  }
  return {};
}

}  // namespace

// Each call falls through the stages until one of them ends it. An empty wall can go in a single
// call: its ruin points are set to 0, its cells open, nobody is inside, and removal follows at
// once.
Status dismantle(MemoriaJogo& m, u32 a) {
  OV_ASSIGN(const u32 r, structure_of(a));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  // Walls and gates have no ruin to wear down.
  if (type == to_u8(StructureType::Wall) || type == to_u8(StructureType::Gate))
    OV_TRY(m.put(r, structure::kRuinPoints, 0));
  OV_ASSIGN(const u8 owner, m.get(r, structure::kOwner));
  // A neutral structure leaves the stored player as it was.
  if (owner != kNobody) OV_TRY(m.set_u8(mm::kDismantledOwner, owner));
  // The first step: the solid cells open, and its owner hears it fall.
  OV_ASSIGN(const u8 start, m.get(r, structure::kDismantleStart));
  if (start != 0) {
    OV_TRY(reset_terrain(m, a, true));
    // Clearing the flag keeps the opening of the cells and the sound to a single call.
    OV_TRY(m.put(r, structure::kDismantleStart, 0));
    OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
    if (owner == local) {
      OV_ASSIGN(const u32 volume, structure_hits::volume(m, static_cast<u16>(a)));
      OV_ASSIGN(const u32 handle, m.get(r, structure::kSound));
      // The sound starts only while the record holds no handle, here 0xFFFFFFFF. The type sits
      // above the low 16 bits of the argument: type 3 gives 0x30500.
      if (handle == 0xFFFFFFFFu) {
        OV_TRY(player::sound(m, kSoundSite, 1, {66, (u32{type} << 16) | 0x500u, r + structure::kSound.offset, 0}, 1,
                             volume));
      }
    }
  }
  // The occupants leave one per step, with half their hit points (rounded up).
  OV_ASSIGN(const bool someone, occupied(m, r, type));
  if (someone) {
    OV_ASSIGN(const u16 u, recruitment::retire_colonist(m, static_cast<u16>(a)));
    // Nobody came out this time: the step ends without wear, and the next call tries again.
    if (u == 0xFFFF) return {};
    OV_ASSIGN(const u32 ur, mm::unit_record(m, u));
    OV_ASSIGN(const u16 h, m.get(ur, unit::kHitPoints));
    // 25 hit points become 25 - 12 = 13, and 1 stays 1, so halving alone never brings a living
    // unit to 0.
    return m.put(ur, unit::kHitPoints, static_cast<u16>(h - h / 2));
  }
  // The ruin wears down at random, smoking.
  OV_ASSIGN(const u16 ruin, m.get(r, structure::kRuinPoints));
  if (ruin != 0) {
    OV_ASSIGN(const u32 r1, core_routines::random(m));
    // The wear d is 8 to 32. With 100 ruin points and r1 = 30, d is 5 + 8 = 13; an even r2 leaves
    // 87, an odd one leaves 100 and no smoke.
    const u32 d = r1 % 25 + 8;
    // Testing this first keeps the subtraction below from wrapping under 0. The structure stays in
    // place for this step.
    if (ruin <= d) return m.put(r, structure::kRuinPoints, 0);
    OV_ASSIGN(const u32 r2, core_routines::random(m));
    if ((r2 & 1u) != 0) return {};
    OV_TRY(m.put(r, structure::kRuinPoints, static_cast<u16>(ruin - d)));
    // Smoke reads the ruin points from the record, so the reduced value must be stored before this
    // call.
    return smoke(m, a);
  }
  // Reached with ruin points already 0, either worn down by an earlier call or cleared above for a
  // wall or gate.
  return removal(m, a, r);
}

Status smoke(MemoriaJogo& m, u32 a) {
  OV_ASSIGN(const u32 r, structure_of(a));
  OV_ASSIGN(const u8 type, m.get(r, structure::kType));
  OV_ASSIGN(const u16 origin, m.get(r, structure::kCell));
  OV_ASSIGN(const u16 ruin, m.get(r, structure::kRuinPoints));
  const Smoke& s = smoke_of(type);
  // Types 3 and 4 clear each cell first, so their smoke always shows.
  const bool clear_first = type == 3 || type == 4;
  auto puff = [&](const Puff& p) -> Status {
    const u16 cell = static_cast<u16>(origin + p.offset);
    if (clear_first) OV_TRY(mm::set_layer_u8(m, mm::kClassMap, cell, 0));
    return explosion(m, cell, p.object);
  };
  for (const Puff& p : s.always) OV_TRY(puff(p));
  u16 from = 0;
  // For a cave with 100 ruin points, the band below 80 fails and sets from to 80; the band below
  // 130 matches and puts object 65 one row down. From 180 up no band matches and only the fixed
  // puffs remain.
  for (const Band& b : s.bands) {
    if (ruin >= from && ruin < b.below) {
      for (const Puff& p : b.puffs) OV_TRY(puff(p));
      break;
    }
    from = b.below;
  }
  return {};
}

Status explosion(MemoriaJogo& m, u16 cell, u8 object) {
  OV_ASSIGN(const u8 now, mm::layer_u8(m, mm::kClassMap, cell));
  // An occupied cell is left alone and counts as success, so of two puffs on one cell the first
  // stays.
  if (now != 0) return {};
  OV_TRY(mm::set_layer_u8(m, mm::kClassMap, cell, object));
  // The sack amount of the cell.
  return mm::set_layer_u8(m, mm::kObjectMap, cell, 0);
}

// Two separate jobs over the same footprint: with collision set it opens the solid cells and
// leaves the tiles; without it, it lays ground tiles and leaves the collision map. Dismantle needs
// the first at the start and the second at removal.
Status reset_terrain(MemoriaJogo& m, u32 a, bool collision) {
  OV_ASSIGN(const u32 r, structure_of(a));
  OV_ASSIGN(const Footprint f, footprint(m, r));
  if (f.width == 0 || f.height == 0) return {};
  OV_ASSIGN(const u32 terrain, m.u32(mm::kTerrainWords));
  for (u32 row = 0; row < f.height; ++row) {
    for (u32 column = 0; column < f.width; ++column) {
      const u16 cell = cell_at(f, row, column);
      if (collision) {
        // Footprint positions count row by row: at width 3, row 1, column 2 is position 5. Cells
        // that are not solid for the type keep their collision bits.
        const u32 k = row * f.width + column;
        OV_ASSIGN(const u32 solid, core_routines::collision(m, f.type, k & 0xFFFFu));
        if ((solid & 0xFFu) == 0) continue;
        OV_ASSIGN(const u8 bits, mm::layer_u8(m, mm::kCollisionMap, cell));
        // Only bit 0, the one that blocks building on a cell, is cleared; the other seven bits
        // stay.
        OV_TRY(mm::set_layer_u8(m, mm::kCollisionMap, cell, static_cast<u8>(bits & ~1u)));
      } else {
        // The tile follows the map position, not the place in the footprint, so the pattern joins
        // the ground of neighbouring structures. Column 10, row 5 gives x = 2, y = 5 and word 349
        // + 40 + 2 = 391.
        const u32 x = ((f.origin & 0xFFu) + column) & 7u;
        const u32 y = ((f.origin >> 8) + row) & 7u;
        OV_TRY(m.set_u16(terrain + ((2u * cell) & 0x1FFFEu), static_cast<u16>(kGroundTile + 8u * y + x)));
      }
    }
  }
  return {};
}

// True for a neutral, damaged, empty cave under dismantling, with local player 0 and the values
// below in range. An index past the table answers false here, where dismantle would fail.
Result<bool> admits(const MemoriaJogo& memory, u32 s) {
  constexpr u8 kDismantled = 3;
  constexpr u8 kCave = static_cast<u8>(StructureType::Cave);
  constexpr u16 kBuilt = 100;
  constexpr u16 kRuinLimit = 200;
  constexpr u8 kDoorLimit = 15;
  if (s >= mm::kStructureSlots) return false;
  OV_ASSIGN(const u32 r, mm::structure_record(s));
  OV_ASSIGN(const u8 local, memory.u8(mm::kLocalPlayer));
  if (local != 0) return false;
  OV_ASSIGN(const u8 owner, memory.get(r, structure::kOwner));
  if (owner != kNobody) return false;
  OV_ASSIGN(const u8 status, memory.get(r, structure::kStatus));
  if (status != kDismantled) return false;
  OV_ASSIGN(const u8 type, memory.get(r, structure::kType));
  if (type != kCave) return false;
  OV_ASSIGN(const u16 damage, memory.get(r, structure::kDamage));
  if (damage == 0) return false;
  OV_ASSIGN(const u16 progress, memory.get(r, structure::kProgress));
  if (progress != kBuilt) return false;
  OV_ASSIGN(const u16 full,
            memory.get(mm::kStructureTypes + structure_type::kSize * kCave, structure_type::kFullProgress));
  // The type table must agree with the fixed 100 used for the progress; a cave type with another
  // full value is turned down.
  if (full != kBuilt) return false;
  OV_ASSIGN(const u16 lodged, memory.get(r + structure::kBag.offset, bag::kCount));
  if (lodged != 0) return false;
  OV_ASSIGN(const u16 ruin, memory.get(r, structure::kRuinPoints));
  if (ruin > kRuinLimit) return false;
  OV_ASSIGN(const u8 door, memory.get(r, structure::kDoorFrame));
  if (door > kDoorLimit) return false;
  OV_ASSIGN(const u8 start, memory.get(r, structure::kDismantleStart));
  // The first step must already be behind it, so a following dismantle call would not open the
  // cells again.
  return start == 0;
}

}  // namespace ov_core::dismantling
