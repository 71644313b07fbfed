#include "structures/production.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "economy/economy_routines.hpp"
#include "movement/unblocking.hpp"
#include "movement/unit_movement.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/support_structures.hpp"
#include "units/bags.hpp"
#include "units/recruitment.hpp"
#include "units/spawn.hpp"
#include "util/arith.hpp"

namespace ov_core::production {

namespace {

namespace mm = memory_map;

constexpr u8 kPlayers = 4;
constexpr u8 kWorkshop = 5;
constexpr u8 kHangar = 8;
constexpr u8 kEconomyProduction = 15;
constexpr u8 kHospital = 19;
constexpr u8 kTakingIn = 4;  // status while a unit goes through the door
constexpr i16 kDepartureHeight = -85;
constexpr u32 kHangarSlots = 10;
constexpr u32 kHangarListSize = 20;

Result<u32> structure_of(u16 s) {
  if (s >= mm::kStructureSlots) return unported("Structure order step structure index", site::kOrderStep);
  return mm::structure_record(s);
}

// The record of a unit a structure holds; an index past the table (0xFFFF
// among them) is refused.
Result<u32> unit_of(const MemoriaJogo& m, u32 u) {
  if (u >= mm::kUnitSlots) return unported("Structure order step unit index", site::kOrderStep);
  return mm::unit_record(m, u);
}

// A type-5 order: progress until the unit is ready, then the door opens and,
// once it is open, the launch flight.
Status workshop_order(MemoriaJogo& m, u16 s, u32 rec) {
  OV_ASSIGN(const u32 progress, m.get(rec, structure::kOrderProgress));
  OV_ASSIGN(const u8 claim, m.get(rec, structure::kClaim));
  if (progress != 0 && claim != 0) {
    OV_ASSIGN(const u8 type, m.get(rec, structure::kOrderType));
    // The recruitment time of a type past the table would be another table's bytes.
    if (type >= unit_type::kTypes) return unported("Structure order step unit type", site::kOrderStep);
    OV_ASSIGN(const u16 time, m.get(mm::unit_type_record(type), unit_type::kRecruitTime));
    const u32 target = 100u * time;
    if (progress < target) {
      OV_ASSIGN(const u16 staff, scientists(m, s));
      OV_ASSIGN(const u8 divisor, m.u8(mm::kProductionDivisor));
      OV_ASSIGN(const u32 increment, staff_increment(m, staff, divisor));
      OV_TRY(m.put(rec, structure::kOrderProgress, progress + increment));
    }
    OV_ASSIGN(const u32 now, m.get(rec, structure::kOrderProgress));
    if (now >= target) {
      OV_TRY(m.put(rec, structure::kDoorDirection, 1));
      OV_TRY(m.put(rec, structure::kClaim, 1));
    }
  }
  // The unit flies out once the door is fully open.
  OV_ASSIGN(const u8 claim_now, m.get(rec, structure::kClaim));
  if (claim_now == 0) return {};
  OV_ASSIGN(const bool open, door_open(m, rec));
  if (!open) return {};
  return trajectory(m, s);
}

// The end of a production: the produced unit comes out.
Status complete_production(MemoriaJogo& mem, u16 structure, u8 type, bool runtime_attached) {
  // A type-18 structure brings its unit in from the top edge of the map.
  if (type == 18) return support_structures::airship_arrival(mem, structure);
  if (!runtime_attached) return unported("SortieTroupe completion", recruitment::site::kSortie);
  // The recruit walks out of the structure.
  return recruitment::sortie(mem, structure, 4);
}

}  // namespace

Result<u32> staff_increment(const MemoriaJogo& m, u16 staff, u8 divisor) {
  if (divisor == 0) return 100u;
  OV_ASSIGN(const double factor, economy::f64_read(m, mm::kProductionFactor));
  const double r = static_cast<double>(staff) / static_cast<double>(divisor) * factor;
  const double t = std::trunc(r);
  if (!std::isfinite(t) || t < -2147483648.0 || t > 2147483647.0) return 100u;
  return 100u + (static_cast<u32>(static_cast<i32>(t)) & 0xFFFFu);
}

Result<u32> colonists_held(MemoriaJogo& m, u32 bag) {
  // The bag read whole when it lies in one region (a structure's always
  // does): its capacity, codes and values are then read without a check, and
  // only the held units' types are looked up, in slot order, as the bag
  // routine looks them up. Else the bag routine counts.
  const auto bytes = m.read(bag, bag::kSize);
  if (!bytes) return bags::contains(m, bag, kColonist, bags::code::kUnit);
  const u8* b = bytes->data();
  const u32 limit = std::min<u32>(le::u16_at(b + bag::kCapacity.offset), bag::kEntries);
  u32 n = 0;
  for (u32 i = 0; i < limit; ++i) {
    if (b[bag::kCodes.offset + i] != bags::code::kUnit) continue;
    const u16 unit = le::u16_at(b + bag::kValues.offset + 2u * i);
    OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if (type == kColonist) ++n;
  }
  return n;
}

Result<u16> scientists(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u32 n, colonists_held(m, rec + structure::kBag.offset));
  return static_cast<u16>(n);
}

Status next(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type != kWorkshop && type != kHangar && type != kEconomyProduction && type != kHospital)
    return unported("Building loop completion type", site::kStructureStep);
  OV_ASSIGN(const u16 staff, scientists(m, s));
  switch (type) {
    case kWorkshop:
      // Only a staffed workshop works; its door moves either way.
      if (staff > 0) OV_TRY(order_step(m, s));
      return support_structures::animate_door(m, s);
    case kHangar: {
      if (staff == 0) return {};
      OV_TRY(order_step(m, s));
      OV_TRY(support_structures::animate_door(m, s));
      OV_ASSIGN(const u8 claim, m.get(rec, structure::kClaim));
      if (claim == 0) OV_TRY(arrival(m, s));
      OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
      // A full list leaves the hangar out for this frame.
      OV_TRY(publish_hangar(m, owner, s));
      return {};
    }
    case kEconomyProduction:
      if (staff > 0) OV_TRY(production_step(m, s, false, m.runtime().has_value()));
      return {};
    default:
      // The hospital's own step cares for the wounded.
      if (staff > 0) return unported("BatimentSoignePerso", site::kHospital);
      return {};
  }
}

Status order_step(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type == kWorkshop) return workshop_order(m, s, rec);
  if (type != kHangar) return {};
  OV_ASSIGN(const u8 claim, m.get(rec, structure::kClaim));
  if (claim == 0) return {};
  // Parameter and phase read as one word: phases from 128 on are departures.
  OV_ASSIGN(const u32 sequence, m.get(rec, structure::kOrderParameterAndPhase));
  if (sequence > 0x7FFFFF) return hangar_leave(m, s);
  return hangar_enter(m, s);
}

Status arrival(MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u16 staff, scientists(m, s));
  if (staff == 0) return {};
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  if (owner >= kPlayers) return unported("ControleArrivageHangar owner above 3", site::kOrderStep);
  // Nothing leaves while the owner trades.
  OV_ASSIGN(const u8 trading, m.u8(mm::kTradeState + owner));
  if (trading != 0) return {};
  const u32 bag = rec + structure::kBag.offset;
  OV_ASSIGN(const u16 count, bags::count(m, bag));
  if (count > bag::kEntries) return unported("ControleArrivageHangar bag count", site::kOrderStep);
  // The first colonist stays; the first other unit after it leaves.
  bool first_colonist_seen = false;
  for (u16 k = 0; k < count; ++k) {
    OV_ASSIGN(const u16 c, bags::value_at(m, bag, k));
    OV_ASSIGN(const u32 r, unit_of(m, c));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    if (type == kColonist && !first_colonist_seen) {
      first_colonist_seen = true;
      continue;
    }
    // A flight already under way (unit 0 at the door counts as none).
    OV_ASSIGN(const u16 at_door, m.get(rec, structure::kAtDoor));
    if (at_door >= 1 && at_door <= 0xFFFE) return {};
    OV_TRY(m.put(rec, structure::kStatus, kTakingIn));
    OV_TRY(m.put(rec, structure::kClaim, 1));
    OV_TRY(m.put(rec, structure::kOrderPhase, kHangarDeparturePhase));
    OV_TRY(m.put(rec, structure::kFlightDx, 0));
    OV_TRY(m.put(rec, structure::kFlightDy, kDepartureHeight));
    OV_TRY(m.put(rec, structure::kAtDoor, c));
    OV_TRY(m.put(r, unit::kWantedDirection, kFacingSouth));
    OV_TRY(m.put(r, unit::kDirection, kFacingSouth));
    return m.put(rec, structure::kOrderType, type);
  }
  return {};
}

Result<bool> publish_hangar(MemoriaJogo& m, u8 owner, u16 s) {
  if (owner >= kPlayers) return unported("Hangar list owner above 3", site::kOrderStep);
  const u32 list = mm::kHangarLists + kHangarListSize * owner;
  for (u32 k = 0; k < kHangarSlots; ++k) {
    OV_ASSIGN(const u16 slot, m.u16(list + 2 * k));
    if (slot != kNone) continue;
    OV_TRY(m.set_u16(list + 2 * k, s));
    return true;
  }
  return false;
}

Result<u32> colonists_in_bag(const MemoriaJogo& mem, u16 structure) {
  OV_ASSIGN(const u32 structure_address, mm::structure_record(structure));
  const u32 bag = structure_address + structure::kBag.offset;
  OV_ASSIGN(const u16 capacity, mem.get(bag, bag::kCapacity));
  u32 count = 0;
  for (u32 i = 0; i < capacity; ++i) {
    OV_ASSIGN(const u8 code, mem.u8(bag + bag::kCodes.offset + i));
    if (code != bags::code::kUnit) continue;
    OV_ASSIGN(const u16 unit, mem.u16(bag + bag::kValues.offset + 2 * i));
    OV_ASSIGN(const u32 record, core_routines::unit(mem, unit));
    OV_ASSIGN(const u8 type, mem.get(record, unit::kType));
    if (type == 9) ++count;
  }
  return count;
}

Result<bool> inhabited(const MemoriaJogo& mem, u16 structure) {
  OV_ASSIGN(const u32 record, mm::structure_record(structure));
  OV_ASSIGN(const u8 type, mem.get(record, structure::kType));
  if (type == 2 || type == 21) {
    OV_ASSIGN(const bool troop, economy::troop_in_bag(mem, structure));
    if (troop) return true;
    if (type == 21) return false;
  }
  OV_ASSIGN(const u32 workers, colonists_in_bag(mem, structure));
  return workers != 0;
}

Status production_step(MemoriaJogo& mem, u16 structure, bool test_inhabited, bool runtime_attached) {
  // A structure slot past the table would be another record's bytes.
  if (structure >= mm::kStructureSlots)
    return unported("BatimentNextEtape:production structure index", site::kProductionStep);
  OV_ASSIGN(const u32 s, mm::structure_record(structure));
  // The structure must house its workers when asked.
  OV_ASSIGN(const u8 type, mem.get(s, structure::kType));
  if (test_inhabited) {
    OV_ASSIGN(const bool lived_in, inhabited(mem, structure));
    if (!lived_in) return {};
  }
  // Only a running production goes on.
  OV_ASSIGN(const u32 progress, mem.get(s, structure::kOrderProgress));
  OV_ASSIGN(const u8 producing, mem.get(s, structure::kClaim));
  if (progress == 0 || producing == 0) return {};
  // What the unit being produced costs.
  OV_ASSIGN(const u8 product, mem.get(s, structure::kOrderType));
  OV_ASSIGN(const u16 time, mem.u16(mm::kUnitTypes + unit_type::kSize * u32{product}));
  const u32 needed = 100u * u32{time};
  // One step: 100, plus a share of the factor for the workers inside.
  if (progress < needed) {
    OV_ASSIGN(const u32 workers, colonists_in_bag(mem, structure));
    OV_ASSIGN(u8 places, mem.u8(mm::kStructureCapacity + structure_type::kSize * u32{type}));
    if (type == 19) {
      OV_ASSIGN(const u8 beds, mem.u8(mm::kHospitalBeds));
      places = static_cast<u8>(places - beds);
    }
    if (type == 14) places = static_cast<u8>(places - 1);
    OV_ASSIGN(const double factor, economy::f64_read(mem, type == 14 ? mm::kWorkshopFactor : mm::kProductionFactor));
    u32 gain = 100;
    if (places != 0) {
      const double share = static_cast<double>(workers) / static_cast<double>(places) * factor;
      gain = (arith::trunc_u32(share) & 0xFFFFu) + 100u;
    }
    OV_TRY(mem.put(s, structure::kOrderProgress, progress + gain));
  }
  // Not finished yet.
  OV_ASSIGN(const u32 now, mem.get(s, structure::kOrderProgress));
  if (now < needed) return {};
  // The production completes.
  return complete_production(mem, structure, type, runtime_attached);
}

Status reset_order(MemoriaJogo& m, u32 record) { return recruitment::reset(m, record); }

Result<bool> door_open(const MemoriaJogo& m, u32 record) {
  OV_ASSIGN(const u8 frame, m.get(record, structure::kDoorFrame));
  OV_ASSIGN(const u8 direction, m.get(record, structure::kDoorDirection));
  return frame == kDoorOpenFrame && direction != 0;
}

Result<bool> door_shut(const MemoriaJogo& m, u32 record) {
  OV_ASSIGN(const u8 frame, m.get(record, structure::kDoorFrame));
  OV_ASSIGN(const u8 direction, m.get(record, structure::kDoorDirection));
  return frame == 0 && direction == 0;
}

Status step(MemoriaJogo& m, u32 record) {
  OV_ASSIGN(const u16 phase, m.get(record, structure::kOrderPhase));
  return m.put(record, structure::kOrderPhase, static_cast<u16>(phase + 1));
}

Status free_cell(MemoriaJogo& m, u16 cell, u16 unit) {
  OV_ASSIGN(const u32 mover, unit_of(m, unit));
  // Who stands on the cell.
  OV_ASSIGN(const u16 d, unit_movement::occupant(m, cell));
  OV_TRY(m.set_u16(mm::kFoundUnit, d));
  if (d == kNone) return {};
  OV_ASSIGN(const u32 r, unit_of(m, d));
  OV_ASSIGN(const u8 owner, m.get(r, unit::kOwner));
  OV_ASSIGN(const u8 mover_owner, m.get(mover, unit::kOwner));
  if (owner != mover_owner) return {};
  // A walking unit makes its own way.
  OV_ASSIGN(const u16 at, m.get(r, unit::kCell));
  OV_ASSIGN(const u16 destination, m.get(r, unit::kDestination));
  if (at != destination) return {};
  OV_ASSIGN(const u16 to, unblocking::free_neighbor(m, cell, d));
  OV_TRY(m.set_u16(mm::kFreeCell, to));
  if (to != kNone) OV_TRY(spawn::order(m, d, to));
  return {};
}

}  // namespace ov_core::production
