#include "structures/hospital.hpp"

#include <array>

#include "ai/kernels.hpp"
#include "services/core_routines.hpp"
#include "state/bag_record.hpp"
#include "state/cave_counters_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/construction_sites.hpp"
#include "structures/ownership.hpp"
#include "structures/production.hpp"
#include "units/bags.hpp"
#include "units/cargo.hpp"
#include "units/recruitment.hpp"
#include "units/spawn.hpp"
#include "units/structure_exits.hpp"

namespace ov_core::hospital {

namespace {

namespace mm = memory_map;

constexpr u8 kHospital = 19;
constexpr u8 kFood = 1;
constexpr u32 kPlayers = 4;

Result<u32> structure_of(u16 s) {
  if (s >= mm::kStructureSlots) return unported("Hospital structure index", site::kType);
  return mm::structure_record(s);
}

// A patient's record and type; an entry naming no unit slot, or a unit of a
// type past the table, is refused.
struct Patient {
  u32 record;
  u8 type;
};
Result<Patient> patient(const memory::MemoriaJogo& m, u16 u) {
  if (u >= mm::kUnitSlots) return unported("Hospital patient index", site::kType);
  OV_ASSIGN(const u32 r, mm::unit_record(m, u));
  OV_ASSIGN(const u8 type, m.get(r, unit::kType));
  if (type >= unit_type::kTypes) return unported("Hospital patient type", site::kType);
  return Patient{r, type};
}

Result<u16> full_health(const memory::MemoriaJogo& m, u8 type) {
  return m.get(mm::unit_type_record(type), unit_type::kFullHitPoints);
}

Result<u8> owner_of(const memory::MemoriaJogo& m, u32 rec) {
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  // The unpaid flags and the stocks only have players 0 to 3.
  if (owner >= kPlayers) return unported("Hospital owner above 3", site::kType);
  return owner;
}

// The patient in `slot` leaves: out of the bag, set down on the hospital's
// exit position and sent to a free cell beside it.
Status discharge(memory::MemoriaJogo& m, u16 s, u32 rec, u16 slot, u16 u, u8 owner) {
  OV_TRY(cargo::remove_index(m, rec + structure::kBag.offset, slot));
  OV_ASSIGN(const u16 w, structure_exits::exit_cell(m, s));
  OV_TRY(m.put(rec, structure::kOrderParameter, w));
  state::Registers where{};
  where.eax = s;
  OV_ASSIGN(const u32 position, structure_exits::position(m, where));
  OV_TRY(recruitment::place(m, u, static_cast<u16>(position)));
  OV_TRY(spawn::order(m, u, w));
  return m.set_u8(mm::kHealingUnpaid + owner, 0);
}

}  // namespace

Status next(memory::MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type != kHospital) return unported("Hospital structure type", site::kType);
  OV_ASSIGN(const u16 staff, production::scientists(m, s));
  if (staff == 0) return {};
  return triage(m, s);
}

Status triage(memory::MemoriaJogo& m, u16 s) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  const u32 bag = rec + structure::kBag.offset;
  OV_ASSIGN(const u16 n, bags::count(m, bag));
  OV_ASSIGN(const u32 frame, m.u32(mm::kFrameCounter));
  if (n == 0 || frame % kPeriod != 0) return {};
  // A count past the thirty slots would read the codes as patients.
  if (n > bag::kEntries) return unported("Hospital bag count", site::kType);
  // Legacy: the count is read once; an entry moved down into a discharged
  // patient's slot waits for the next treatment.
  for (u16 i = 0; i < n; ++i) {
    OV_ASSIGN(const u8 code, bags::code_at(m, bag, i));
    if (code != bags::code::kUnit) continue;
    OV_ASSIGN(const u16 u, bags::value_at(m, bag, i));
    OV_ASSIGN(const Patient p, patient(m, u));
    // Vehicles and the like are not cared for here.
    if (!!is_non_troop(p.type)) continue;
    OV_ASSIGN(const u16 full, full_health(m, p.type));
    OV_ASSIGN(const u16 before, m.get(p.record, unit::kHitPoints));
    if (before >= full) continue;
    OV_TRY(heal_cost(m, s, u));
    OV_ASSIGN(const u16 after, m.get(p.record, unit::kHitPoints));
    OV_ASSIGN(const u8 owner, owner_of(m, rec));
    OV_ASSIGN(const u8 unpaid, m.u8(mm::kHealingUnpaid + owner));
    if (after != full && unpaid == 0) continue;
    OV_TRY(discharge(m, s, rec, i, u, owner));
  }
  return {};
}

Status heal_cost(memory::MemoriaJogo& m, u16 s, u16 u) {
  OV_ASSIGN(const u32 rec, structure_of(s));
  OV_ASSIGN(const Patient p, patient(m, u));
  OV_ASSIGN(const kernels::Stocks costs, kernels::unit_costs(m, p.type));
  const u32 half = (costs[0] & 0xFFFFu) / 2;
  OV_ASSIGN(const u16 before, m.get(p.record, unit::kHitPoints));
  OV_TRY(recruitment::heal(m, u, 1));
  OV_ASSIGN(const u16 after, m.get(p.record, unit::kHitPoints));
  // One unit of resource 1 each time the amount due for the health rises.
  const u16 due_before = static_cast<u16>(half * before / 100);
  const u16 due_after = static_cast<u16>(half * after / 100);
  if (due_before >= due_after) return {};
  OV_ASSIGN(const u8 owner, owner_of(m, rec));
  OV_ASSIGN(const bool can_pay, core_routines::has_resources(m, owner, 1, 0, 0));
  if (!can_pay) return m.set_u8(mm::kHealingUnpaid + owner, 1);
  OV_TRY(construction_sites::debit(m, owner, kFood, 1));
  OV_ASSIGN(const u16 caves, m.u16(mm::kPlayerBuildCounters + cave_counters::kSize * owner));
  if (caves == 0) return {};
  OV_ASSIGN(const u16 capacity, m.u16(mm::kCaveCapacity + cave_counters::kSize * owner));
  if (capacity == 0) return unported("Hospi stock indicator division", site::kDivision);
  OV_TRY(ownership::level(m, owner, site::kLevel));
  return {};
}

}  // namespace ov_core::hospital
