/*
 * Advances one launcher per call along two chains kept in its structure record, growth and paid
 * steps, and does nothing while nobody is housed. next moves the progression first, then runs the
 * shared production step, then grow. Once full size is reached grow sets the door direction, which
 * is what lets a later call of next start the progression. pay_step debits the owner's stock and
 * has the cave level worked out again after each debit.
 */
#include "structures/nova_launcher.hpp"

#include "economy/economy_routines.hpp"
#include "state/cave_counters_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/construction_sites.hpp"
#include "structures/ownership.hpp"
#include "structures/production.hpp"
#include "units/bags.hpp"

namespace ov_core::nova_launcher {

namespace {

namespace mm = memory_map;

// The progression runs 0, 1, 2, 3: pay_step sets 2, next turns it into 3, and
// ownership::init_neutral puts it back to 0 when the launcher is lost.
constexpr u8 kIdle = 0;
constexpr u8 kPaying = 1;
constexpr u8 kStepsDone = 2;
constexpr u8 kEnded = 3;
constexpr u8 kFood = 1;
constexpr u8 kStone = 2;
constexpr u32 kPlayers = 4;
constexpr i16 kGrowthStep = 20;  // size gained, and frames waited, per growth step
constexpr u16 kOffered = 4;      // the unit type and the spell on offer once grown

// ownership::level refuses a player without caves, so the count is tested first.
Status refresh_caves(memory::MemoriaJogo& m, u8 owner) {
  OV_ASSIGN(const u16 caves, m.u16(mm::kPlayerBuildCounters + cave_counters::kSize * owner));
  if (static_cast<i16>(caves) >= 1) OV_TRY(ownership::level(m, owner, site::kLevel));
  return {};
}

// One progression step every period while the owner can pay for it.
Status pay_step(memory::MemoriaJogo& m, u32 rec) {
  OV_ASSIGN(const u32 steps, m.get(rec, structure::kProgressionSteps));
  OV_ASSIGN(const u16 total, m.u16(mm::kNovaSteps));
  // The count starts at 1, so a total of 10 is reached after 9 payments. The end is tested before
  // the period and does not wait for a paying frame.
  if (steps >= total) return m.put(rec, structure::kProgressionState, kStepsDone);
  OV_ASSIGN(const u16 period, m.u16(mm::kNovaStepPeriod));
  if (period == 0) return unported("Nova progression tick division", site::kDivision);
  OV_ASSIGN(const u32 frame, m.u32(mm::kFrameCounter));
  if (frame % period != 0) return {};
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  OV_ASSIGN(const u16 food, m.u16(mm::kNovaStepFood));
  OV_ASSIGN(const u16 stone, m.u16(mm::kNovaStepStone));
  // Both amounts are checked before either is debited, so a shortage of one resource does not cost
  // the other. An unpaid step is tried again at the next multiple of the period.
  OV_ASSIGN(const u32 enough, economy::enough_resources(m, owner, food, stone, 0));
  if (enough == 0) return {};
  OV_TRY(construction_sites::debit(m, owner, kFood, food));
  OV_TRY(refresh_caves(m, owner));
  OV_TRY(construction_sites::debit(m, owner, kStone, stone));
  OV_TRY(refresh_caves(m, owner));
  OV_TRY(m.put(rec, structure::kProgressionSteps, steps + 1u));
  return m.put(rec, structure::kProgressionState, kPaying);
}

// The structure grows to its type's size, then offers what it holds.
Status grow(memory::MemoriaJogo& m, u32 rec) {
  OV_ASSIGN(const i16 tick, m.get(rec, structure::kFlightDx));
  // A wait of 20 reaches 0 after 20 calls and the call after that grows, so one growth takes 21
  // calls.
  if (tick > 0) return m.put(rec, structure::kFlightDx, static_cast<i16>(tick - 1));
  OV_ASSIGN(const u8 type, m.get(rec, structure::kType));
  if (type >= structure_type::kTypes) return unported("Nova structure type", site::kStep);
  OV_ASSIGN(const u16 size, m.get(mm::kStructureTypes + structure_type::kSize * type, structure_type::kFullProgress));
  OV_ASSIGN(const i16 grown, m.get(rec, structure::kFlightDy));
  // Growth goes by whole steps and may pass the size: for a size of 50 it runs 0, 20, 40, 60.
  if (grown < static_cast<i16>(size)) {
    OV_TRY(m.put(rec, structure::kFlightDx, kGrowthStep));
    return m.put(rec, structure::kFlightDy, static_cast<i16>(grown + kGrowthStep));
  }
  OV_ASSIGN(const u8 owner, m.get(rec, structure::kOwner));
  if (owner >= kPlayers) return unported("Nova offer bag of an owner above 3", site::kStep);
  // The wait stays at 0 once grown, so later calls come here too and set the bag up again before
  // adding to it.
  const u32 bag = ownership::offer_bag(owner, to_u8(StructureType::Temple));
  OV_TRY(ownership::bag_init(m, bag, 2));
  OV_TRY(ownership::bag_take(m, bag, bags::code::kUnitType, kOffered));
  OV_TRY(ownership::bag_take(m, bag, bags::code::kSpell, kOffered));
  return m.put(rec, structure::kDoorDirection, 1);
}

}  // namespace

Status next(memory::MemoriaJogo& m, u16 s) {
  if (s >= mm::kStructureSlots) return unported("Nova structure index", site::kStep);
  OV_ASSIGN(const u32 rec, mm::structure_record(s));
  OV_ASSIGN(const bool housed, production::inhabited(m, s));
  if (!housed) return {};
  // An open door starts the progression.
  OV_ASSIGN(const u8 door, m.get(rec, structure::kDoorDirection));
  OV_ASSIGN(const u8 state, m.get(rec, structure::kProgressionState));
  if (door != 0 && state == kIdle) {
    OV_TRY(m.put(rec, structure::kProgressionSteps, 1));
    OV_TRY(m.put(rec, structure::kProgressionState, kPaying));
  }
  // Read again so that a progression begun just above gets its first pay_step in this same call.
  OV_ASSIGN(const u8 now, m.get(rec, structure::kProgressionState));
  if (now == kStepsDone) {
    OV_ASSIGN(const u8 ready, m.get(rec, structure::kRepairFlag));
    if (ready == 0) {
      OV_TRY(m.put(rec, structure::kRepairFlag, 1));
      OV_TRY(m.put(rec, structure::kOrderPhase, 0));
      OV_TRY(m.put(rec, structure::kProgressionState, kEnded));
      OV_TRY(m.put(rec, structure::kDoorFrame, 0));
    }
  } else if (now == kPaying) {
    OV_TRY(pay_step(m, rec));
  }
  OV_TRY(production::production_step(m, s, false, m.runtime().has_value()));
  return grow(m, rec);
}

}  // namespace ov_core::nova_launcher
