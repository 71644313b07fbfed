#include "structures/structure_step.hpp"

#include <array>

#include "combat/battle.hpp"
#include "combat/unit_attack.hpp"
#include "economy/economy_routines.hpp"
#include "research/research_progress.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "structures/cave.hpp"
#include "structures/gates.hpp"
#include "structures/hospital.hpp"
#include "structures/learning.hpp"
#include "structures/nova_launcher.hpp"
#include "structures/population.hpp"
#include "structures/production.hpp"
#include "structures/research_building.hpp"
#include "structures/support_structures.hpp"
#include "structures/turret.hpp"

namespace ov_core::structure_step {

namespace {

constexpr u8 kWorkshop = 5;

Status nothing(MemoriaJogo&, u16, u8) { return {}; }
Status produce(MemoriaJogo& mem, u16 s, u8) {
  return production::production_step(mem, s, true, mem.runtime().has_value());
}
// A workshop's orders and launches; the same step keeps other types' doors and
// crews.
Status order_or_support(MemoriaJogo& mem, u16 s, u8 type) {
  return type == kWorkshop ? production::next(mem, s) : support_structures::next(mem, s);
}
Status production_next(MemoriaJogo& mem, u16 s, u8) { return production::next(mem, s); }
Status cave_step(MemoriaJogo& mem, u16 s, u8) {
  OV_TRY(cave::step(mem, s));
  return {};
}
Status population_step(MemoriaJogo& mem, u16 s, u8) { return population::step(mem, s); }
Status research(MemoriaJogo& mem, u16 s, u8) {
  OV_TRY(research_building::next(mem, s));
  return {};
}
Status turret_step(MemoriaJogo& mem, u16 s, u8) { return turret::next(mem, s, battle::enemy_unit, unit_attack::angle); }
Status gate(MemoriaJogo& mem, u16 s, u8) { return gates::next(mem, s); }
Status nova_launcher_step(MemoriaJogo& mem, u16 s, u8) { return nova_launcher::next(mem, s); }
Status support(MemoriaJogo& mem, u16 s, u8) { return support_structures::next(mem, s); }
Status airship_port(MemoriaJogo& mem, u16 s, u8) { return support_structures::airship_port_step(mem, s); }
Status hospital_step(MemoriaJogo& mem, u16 s, u8) { return hospital::next(mem, s); }
Status learning_step(MemoriaJogo& mem, u16 s, u8) { return learning::next(mem, s); }

// The legacy step routines, each with its behaviour. Which types run which
// step is the game's own table's to say.
constexpr std::array<Step, 16> kSteps = {{
    {kIdleStep, nothing},  // the legacy step does nothing
    {0x426918, produce},   // the economy's production step
    {production::site::kOrderStep, order_or_support},
    {production::site::kHangarFlight, production_next},
    {0x427D5D, production_next},
    {cave::kStep, cave_step},
    {population::kSite, population_step},
    {research_progress::kSite, research},
    {0x426E43, turret_step},
    {0x427549, turret_step},
    {0x427BB7, gate},
    {nova_launcher::site::kStep, nova_launcher_step},
    {support_structures::site::kSupportStep, support},
    {support_structures::site::kAirshipPortStep, airship_port},
    {hospital::site::kType, hospital_step},
    {0x428095, learning_step},
}};

// The steps found by address: five bits of the address, the lowest ones
// that tell every step apart, pick one of 32 places, each holding at most
// one step's index.
constexpr u32 kNoStep = 0xFF;
constexpr u32 place(u32 address, u32 shift) { return (address >> shift) & 31u; }
constexpr u32 find_shift() {
  for (u32 shift = 0; shift <= 27; ++shift) {
    u32 taken = 0;
    bool distinct = true;
    for (const Step& step : kSteps) {
      const u32 bit = 1u << place(step.address, shift);
      distinct = distinct && (taken & bit) == 0;
      taken |= bit;
    }
    if (distinct) return shift;
  }
  return 32;
}
constexpr u32 kShift = find_shift();
static_assert(kShift < 32, "no five bits tell the steps apart");
constexpr std::array<u8, 32> kPlaces = [] {
  std::array<u8, 32> places{};
  places.fill(kNoStep);
  for (u32 k = 0; k < kSteps.size(); ++k) places[place(kSteps[k].address, kShift)] = static_cast<u8>(k);
  return places;
}();

}  // namespace

std::span<const Step> steps() { return kSteps; }

Status next(MemoriaJogo& mem, u32 i) {
  OV_ASSIGN(const u32 record, memory_map::structure_record(i));
  OV_ASSIGN(const u8 type, mem.get(record, structure::kType));
  return next(mem, i, type);
}

Status next(MemoriaJogo& mem, u32 i, u8 type) {
  // Types outside the table have no step.
  if (type == to_u8(StructureType::Type0) || type >= kStructureTypeCount) return {};
  // The step by type, from the legacy table.
  OV_ASSIGN(const u32 target, mem.u32(memory_map::kStructureStepTable + 4u * (type - 1u)));
  return next_at(mem, i, type, target);
}

Status next_at(MemoriaJogo& mem, u32 i, u8 type, u32 target) {
  if (const u32 k = kPlaces[place(target, kShift)]; k != kNoStep && kSteps[k].address == target) {
    return kSteps[k].run(mem, static_cast<u16>(i), type);
  }
  return unported(type == 3 ? "BatimentNextEtape type 3" : "BatimentNextEtape type switch", target);
}

}  // namespace ov_core::structure_step
