/*
 * Gives each living member of a group an attack order through one shared walk that takes the
 * target as a callback. The list form settles the structure number beforehand, while the register
 * form reads it from memory anew for each order.
 */
#include "ai/group_structure_attack.hpp"

#include "ai/search_walks.hpp"
#include "units/unit_orders.hpp"

namespace ov_core::group_structure_attack {

namespace {

constexpr u8 kStructureTarget = 3;
constexpr u32 kWalkBound = 800;

// Every living member of the group attacks the structure `target()` names at
// the moment of its order.
template <class Target>
Status attack(MemoriaJogo& m, u32 group, Target&& target) {
  return search_walks::members(m, group, kWalkBound, "V_AttaquerBatiment cyclic unit group", kOperation,
                               [&](u16 u) -> Status {
                                 OV_ASSIGN(const bool alive, search_walks::living(m, u));
                                 if (!alive) return {};
                                 // Asked for after the living test, so a dead member causes no
                                 // read of the target.
                                 OV_ASSIGN(const u32 s, target());
                                 OV_TRY(unit_orders::attack(m, u, kStructureTarget, static_cast<u16>(s)));
                                 return {};
                               });
}

}  // namespace

Result<u32> from_arguments(MemoriaJogo& m, std::span<const u32> a) {
  if (a.size() < 2) return unported("V_AttaquerBatiment missing operands", kOperation);
  // Structure numbers are 16 bits wide here; higher bits of the argument are dropped.
  const u32 target = a[0] & 0xFFFFu;
  OV_TRY(attack(m, a[1], [&]() -> Result<u32> { return target; }));
  return 1u;
}

Result<state::Registers> attack_registers(MemoriaJogo& m, state::Registers r) {
  const u32 block = r.eax;
  // The group is read once, before the walk, unlike the target, so a later change of this word
  // does not redirect the walk.
  OV_ASSIGN(const u32 group, m.u32(block + 4));
  const Status walked = attack(m, group, [&]() -> Result<u32> {
    OV_ASSIGN(const u16 s, m.u16(block));
    return u32{s};
  });
  OV_TRY(walked);
  r.eax = 1;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::group_structure_attack
