/*
 * Breaks up a group and shares out its members. `dispose` first moves fighters to the player's
 * reserve while `strength` finds it below a threshold, then empties what is left into the pool,
 * and deletes the group last. Without a reserve the group is deleted at once, members included.
 * The loops over members are bounded, so a member list that never ends gives an error instead of a
 * hang.
 */
#include "ai/group_dissolution.hpp"

#include "ai/ai_setup.hpp"
#include "ai/argument_block.hpp"
#include "ai/raids.hpp"
#include "ai/rule_operations_groups.hpp"
#include "state/ai_player_records.hpp"
#include "state/codes.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/unit_record.hpp"

namespace ov_core::group_dissolution {

namespace {

namespace mm = memory_map;

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u16 kNoUnit = 0xFFFF;
constexpr u32 kBound = 10001;  // the step or move that reaches it fails
constexpr u32 kComputerPlayers = 4;
constexpr u32 kReserveList = 9;
constexpr u32 kPoolList = 0;
constexpr u32 kReserveBit = 1u << 9;  // unit kind mask: the type goes to the reserve

// The error carries the address of `dispose` even when `strength` is the caller.
Result<u32> group_at(u32 group, std::string_view text) { return raids::group_record_at(group, text, kDispose); }

Result<u16> members(const MemoriaJogo& m, u32 g) { return m.get(g, group::kMembers); }

// The first member of `group` whose type goes to the reserve, or 0xFFFF.
Result<u16> first_fighter(MemoriaJogo& m, u32 group) {
  // `next_unit` is given neither group nor unit, so it goes on from a position kept elsewhere. One
  // walk has to be finished with before another starts.
  OV_ASSIGN(u16 u, raids::first_unit(m, group));
  for (u32 steps = 1; u != kNoUnit; ++steps) {
    if (steps >= kBound) return unported("iagUnitReturnGroupToReserve nonprogress search", 0x4830C8);
    OV_ASSIGN(const u32 r, raids::unit_record(m, u));
    OV_ASSIGN(const u8 type, m.get(r, unit::kType));
    // The mask is looked up by unit type, so all units of one type get the same answer.
    OV_ASSIGN(const u32 mask, m.u32(mm::kKindMasks + 4u * type));
    if ((mask & kReserveBit) != 0) return u;
    OV_ASSIGN(u, raids::next_unit(m));
  }
  return kNoUnit;
}

}  // namespace

Result<u32> strength(MemoriaJogo& m, u32 group) {
  OV_ASSIGN(const u32 g, group_at(group, "iagWarComputeGroupStrength group outside the table"));
  OV_ASSIGN(const u16 n, members(m, g));
  // An empty group answers 0 without starting a walk.
  if (n == 0) return 0u;
  u32 sum = 0;
  OV_ASSIGN(u16 u, raids::first_unit(m, group));
  for (u32 steps = 1; u != kNoUnit; ++steps) {
    if (steps >= kBound) return unported("iagWarComputeGroupStrength nonprogress group", kGroupStrength);
    OV_ASSIGN(const u32 r, raids::unit_record(m, u));
    OV_ASSIGN(const u8 state, m.get(r, unit::kState));
    // Skipped members add nothing: with strengths 3, 5 and 4, the last one dying, the sum is 8.
    if (state != to_u8(UnitState::Free) && state != to_u8(UnitState::Dying)) {
      OV_ASSIGN(const u8 type, m.get(r, unit::kType));
      OV_ASSIGN(const u32 s, m.u32(mm::kStrengths + 4u * type));
      sum += s;
    }
    OV_ASSIGN(u, raids::next_unit(m));
  }
  return sum;
}

Result<u32> dispose(MemoriaJogo& m, std::span<const u32> a, u8 player) {
  if (a.empty()) return unported("V_MiseADisposition missing argument", kDispose);
  if (player >= kComputerPlayers) return unported("V_MiseADisposition player without AI records", kDispose);
  const u32 group = a[0];
  OV_ASSIGN(const u32 g, group_at(group, "V_MiseADisposition group outside the table"));
  OV_ASSIGN(const u32 reserve, m.u32(raids::chain_head(player, kReserveList)));
  // Without a reserve the group goes with its members.
  if (reserve == kNone) {
    OV_TRY(rule_operations::delete_group(m, player, group));
    return 1u;
  }
  {
    // Called for its range check alone; the record address is not needed here.
    OV_TRY(group_at(reserve, "V_MiseADisposition group outside the table"));
    const u32 build = mm::kMissionAiBuild + ai_setup::kBuildSize * player;
    OV_ASSIGN(const u32 built, m.get(build, ai_build::kTotalBuilt));
    OV_ASSIGN(const u32 factor, m.get(mm::kMissionAiWar + ai_setup::kWarSize * player, ai_war::kReserveFactor));
    // With 12 structures built and a factor of 5 the threshold is 60. It is compared as a signed
    // number, so zero or less sends no fighter.
    const i32 threshold = static_cast<i32>(built * factor);
    // Fighters to the reserve while it is weaker than the threshold.
    for (u32 moves = 0;;) {
      OV_ASSIGN(const u16 n, members(m, g));
      if (n == 0) break;
      // Computed again for every move, because each transfer changes it. The test comes before the
      // move, so the last fighter may overshoot: a reserve at 58 still takes a unit of 7 and ends
      // at 65.
      OV_ASSIGN(const u32 s, strength(m, reserve));
      if (static_cast<i32>(s) >= threshold) break;
      // The search restarts from the first member each time, as the previous hit has left the
      // group.
      OV_ASSIGN(const u16 u, first_fighter(m, group));
      if (u == kNoUnit) break;
      // The unit leaves its old group before it joins the reserve.
      OV_TRY(raids::remove_unit(m, group, u));
      OV_TRY(raids::add_unit(m, reserve, u));
      if (++moves >= kBound) return unported("iagUnitReturnGroupToReserve nonprogress transfer", 0x48306D);
    }
  }
  // The others to the pool.
  for (u32 moves = 1;; ++moves) {
    // Fighters the reserve no longer needed are still members here and go to the pool with the
    // rest.
    OV_ASSIGN(const u16 n, members(m, g));
    OV_ASSIGN(const u16 first, m.get(g, group::kFirstMember));
    if (n == 0 || first == kNoUnit) break;
    if (moves >= kBound) return unported("iagUnitReturnGroupToPool nonprogress transfer", 0x482F64);
    OV_TRY(raids::remove_unit(m, group, first));
    OV_ASSIGN(const u32 pool, m.u32(raids::chain_head(player, kPoolList)));
    // Without a pool the member is still taken out, and this loop puts it in no other group.
    if (pool != kNone) {
      OV_TRY(group_at(pool, "V_MiseADisposition group outside the table"));
      OV_TRY(raids::add_unit(m, pool, first));
    }
  }
  // Comes after both transfers, so the members have been handed on before their group disappears.
  OV_TRY(rule_operations::delete_group(m, player, group));
  return 1u;
}

Result<Registers> dispose_registers(MemoriaJogo& m, Registers r) {
  OV_ASSIGN(const argument_block::Block b, argument_block::read(m, r.eax));
  const std::array<u32, 1> group = {b.arguments[0]};
  // Only the low byte of the player word is kept before `dispose` checks its range. On failure the
  // error is returned instead of changed registers.
  OV_ASSIGN(const u32 value, dispose(m, group, static_cast<u8>(b.player)));
  r.eax = value;
  r.esp += 4;
  return r;
}

}  // namespace ov_core::group_dissolution
