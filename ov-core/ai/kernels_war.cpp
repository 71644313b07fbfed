// The war kernel of a computer player: the side decision at its quarter of
// the decision period, the three unit builds, the strength of the base group,
// the least liked opponent and the war task that fits.
#include <array>

#include "ai/ai_setup.hpp"
#include "ai/kernels.hpp"
#include "ai/kernels_internal.hpp"
#include "ai/raids.hpp"
#include "ai/task_solver.hpp"
#include "ai/war_units.hpp"
#include "economy/economy_routines.hpp"
#include "services/core_routines.hpp"
#include "state/ai_player_records.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/unit_record.hpp"
#include "structures/ownership.hpp"

namespace ov_core::kernels {

using namespace detail;

namespace {

using memory::MemoriaJogo;

constexpr u32 kMemberBound = 800;
constexpr u32 kPairBytes = 512;
constexpr u32 kStartSympathy = 500;
constexpr i32 kAllyPenalty = 25;
constexpr u32 kMilitaryTypes = 0x3F1991F;  // bit t: unit type t fights

// The unit tables of the three build slots and the slot words.
constexpr u32 kSlotTables[3] = {memory_map::kWarUnitTableA, memory_map::kWarUnitTableB, memory_map::kWarUnitTableC};
constexpr u32 kSlotWords[3] = {12, 16, 20};

Result<bool> can_produce(MemoriaJogo& mem, u32 p, u32 unit_type) {
  const state::Registers regs{.eax = p, .edx = 0, .ebx = 0, .ecx = unit_type};
  OV_ASSIGN(const state::Registers back, ownership::unit_allowed(mem, regs));
  return (back.eax & 0xFF) != 0;
}

// The side decision: the four players decide at quarter-period offsets.
Status side_decision(MemoriaJogo& mem, u32 p, u32 frame) {
  OV_ASSIGN(const u32 period, mem.u32(memory_map::kSideDecisionPeriod));
  if (period == 0) return unported("AI kernel x86 division fault", kSideDecisionAddress);
  if (frame % period != static_cast<u32>(as_signed(period * p) / 4)) return {};
  OV_ASSIGN(const u32 seed, random(mem));
  if (seed % 3 != 0) {
    OV_TRY(ensure_post(mem, p, kSideDecision, {}));
    return {};
  }
  OV_ASSIGN(const u16 special, built(mem, p, to_u8(StructureType::TradingPost)));
  if (special != 0) OV_TRY(ensure_post(mem, p, kSideDecisionSpecial, {}));
  return {};
}

// The flag pass over a unit table: the types the player may produce now.
Result<u32> flag_pass(MemoriaJogo& mem, u32 p, u32 table) {
  const u32 flags = war_record(p) + ai_war::kUnitTypeFlags.offset;
  u32 n = 0;
  for (u32 at = 0;; at += 2) {
    if (at >= kPairBytes) return unported("AI recruitment unterminated type table", kWarTableAddress);
    OV_ASSIGN(const u8 c, mem.u8(table + at));
    if (c == kNoUnitType) return n;
    OV_ASSIGN(const u8 s, mem.u8(table + at + 1));
    // A type or structure past the flags or counts would write or read another record.
    if (c >= kUnitTypeCount || s >= kStructureTypeCount)
      return unported("AI recruitment type outside the war record", kWarTableAddress);
    OV_ASSIGN(const bool producible, can_produce(mem, p, c));
    OV_ASSIGN(const u16 count, built(mem, p, s));
    const bool flag = producible && count != 0;
    OV_TRY(mem.set_u8(flags + c, flag ? 1 : 0));
    if (flag) ++n;
  }
}

// The first flagged type of a table (after a flag pass, so it ends).
Result<u32> first_flagged(const MemoriaJogo& mem, u32 p, u32 table) {
  const u32 flags = war_record(p) + ai_war::kUnitTypeFlags.offset;
  for (u32 at = 0; at < kPairBytes; at += 2) {
    OV_ASSIGN(const u8 c, mem.u8(table + at));
    if (c == kNoUnitType) break;
    OV_ASSIGN(const u8 flag, mem.u8(flags + c));
    if (flag != 0) return u32{c};
  }
  return u32{kNoUnitType};
}

// One build slot: busy while its last order still has a task; otherwise the
// first flagged type of its table when the stocks afford it.
Status build_slot(MemoriaJogo& mem, u32 p, u32 slot, kernels::Stocks& stocks) {
  const u32 word = war_record(p) + kSlotWords[slot];
  OV_ASSIGN(const u32 current, mem.u32(word));
  if (current != kNoUnitType) {
    const u32 value[1] = {current};
    OV_ASSIGN(const u32 task, search(mem, p, kBuildUnit, value));
    if (task != kNone) return {};
  }
  const u32 table = kSlotTables[slot];
  OV_ASSIGN(const u32 n, flag_pass(mem, p, table));
  if (n == 0) return {};
  OV_ASSIGN(const u32 c, first_flagged(mem, p, table));
  OV_ASSIGN(const Stocks cost, unit_costs(mem, c));
  // Resource 0 must be more than the cost, the others at least the cost.
  const bool affordable = as_signed(cost[0]) < as_signed(stocks[0]) && as_signed(cost[1]) <= as_signed(stocks[1]) &&
                          as_signed(cost[2]) <= as_signed(stocks[2]);
  if (!affordable) return {};
  OV_TRY(post(mem, p, kBuildUnit, c));
  for (u32 k = 0; k < 3; ++k) stocks[k] -= cost[k];
  return mem.set_u32(word, c);
}

Result<u32> strength_of(const MemoriaJogo& mem, u32 unit_type) {
  return mem.u32(memory_map::kStrengths + 4 * (unit_type & 0xFF));
}

// The strength of the alive members of the player's base group.
Result<u32> base_strength(MemoriaJogo& mem, u32 p) {
  OV_ASSIGN(const u32 base, first_group(mem, p, ai_setup::kKindBase));
  if (base == kNone) return 0u;
  u32 w = 0;
  OV_ASSIGN(u16 u, raids::first_unit(mem, base));
  for (u32 seen = 0; u != raids::kNoUnit; ++seen) {
    if (seen >= kMemberBound) return unported("iagWarNoyau cyclic group", kWarGroupAddress);
    OV_ASSIGN(const bool living, alive(mem, u));
    if (living) {
      OV_ASSIGN(const u32 type, core_routines::unit_byte_into_table_word(mem, u, unit::kType));
      OV_ASSIGN(const u32 strength, strength_of(mem, type));
      w += strength;
    }
    OV_ASSIGN(u, raids::next_unit(mem));
  }
  return w;
}

// The opponent the player likes least (allies count 25 more); player 0 when
// nobody is below 500.
Result<u32> least_liked(MemoriaJogo& mem, u32 p) {
  OV_ASSIGN(const u32 records, mem.u32(memory_map::kPlayerRecordsCurrent));
  const u32 sympathies = records + alliance::kSize * p + alliance::kSympathies.offset;
  i32 best = kStartSympathy;
  u32 target = 0;
  for (u32 j = 0; j < kPlayers; ++j) {
    if (j == p) continue;
    OV_ASSIGN(const u16 raw, mem.u16(sympathies + 2 * j));
    OV_ASSIGN(const u32 allied, economy::allied(mem, p, j));
    const i32 value = static_cast<i16>(raw) + ((allied & 0xFF) != 0 ? kAllyPenalty : 0);
    if (value < best) {
      best = value;
      target = j;
    }
  }
  return target;
}

// The military strength of every alive unit of the player.
Result<u32> military_strength(MemoriaJogo& mem, u32 player) {
  u32 e = 0;
  for (u32 u = 0; u < memory_map::kUnitSlots; ++u) {
    OV_ASSIGN(const bool living, alive(mem, u));
    if (!living) continue;
    OV_ASSIGN(const u32 owner, core_routines::unit_byte_into_table_word(mem, u, unit::kOwner));
    if ((owner & 0xFF) != player) continue;
    OV_ASSIGN(const u32 type_word, core_routines::unit_byte_into_table_word(mem, u, unit::kType));
    const u32 type = type_word & 0xFF;
    if (type >= 32 || ((kMilitaryTypes >> type) & 1) == 0) continue;
    OV_ASSIGN(const u32 strength, strength_of(mem, type));
    e += strength;
  }
  return e;
}

Status post_war(MemoriaJogo& mem, u32 p, u32 kind, u32 r1, u32 target, u32 r3) {
  OV_TRY(task_solver::post(mem, std::array<u32, 8>{p, kind, r1, target, r3, 0, 0, 0}));
  return {};
}

// The decision: attack with a strong base group, raid a weak or rich target.
Result<u32> decide(MemoriaJogo& mem, u32 p, u32 w, u32 target) {
  OV_ASSIGN(const u32 mode, mem.get(resource_record(p), ai_resources::kMode));
  OV_ASSIGN(const u32 mode3_threshold, mem.u32(memory_map::kWarStrengthMode3));
  if (mode == 3 && as_signed(w) > as_signed(mode3_threshold)) {
    OV_TRY(post_war(mem, p, kAttack, 0, target, 5));
    return 1u;
  }
  OV_ASSIGN(const u32 threshold, mem.u32(memory_map::kWarStrength));
  if (as_signed(w) > as_signed(threshold)) {
    OV_TRY(post_war(mem, p, kAttack, 0, target, 6));
    return 6u;
  }
  OV_ASSIGN(const u32 e, military_strength(mem, target));
  OV_ASSIGN(const u32 weak, mem.u32(memory_map::kWarTargetStrength));
  if (as_signed(e) < as_signed(weak)) {
    OV_TRY(post_war(mem, p, kRaidWeak, 0, target, 3));
    return 8u;
  }
  OV_ASSIGN(const Stocks free, resources(mem, target, true));
  OV_ASSIGN(const u32 rich, mem.u32(memory_map::kWarTargetStocks));
  if (as_signed(free[0] + free[1] + free[2]) >= as_signed(rich)) {
    OV_TRY(post_war(mem, p, kAttack, 1, target, 2));
    return 9u;
  }
  return 0u;
}

}  // namespace

Result<u32> war(MemoriaJogo& mem, u32 p) {
  if (p >= kPlayers) return unported("iagWarNoyau player outside the AI tables", kWarAddress);
  OV_ASSIGN(const u32 frame, mem.u32(memory_map::kFrameCounter));
  OV_TRY(side_decision(mem, p, frame));
  // The war period.
  const u32 w = war_record(p);
  OV_ASSIGN(const u32 period, mem.get(w, ai_war::kPeriod));
  if (period == 0) return unported("AI kernel x86 division fault", kWarAddress);
  if (frame % period != 0) return 0u;
  OV_ASSIGN(const u8 at_war, mem.get(status_record(p), ai_status::kWarFlag));
  if (at_war == 0) return 0u;
  // The three build slots share the stocks of this run.
  OV_ASSIGN(Stocks stocks, resources(mem, p, false));
  for (u32 slot = 0; slot < 3; ++slot) OV_TRY(build_slot(mem, p, slot, stocks));
  // Strength, target and decision.
  OV_ASSIGN(const u32 strength, base_strength(mem, p));
  OV_ASSIGN(const u32 target, least_liked(mem, p));
  OV_ASSIGN(const u32 code, decide(mem, p, strength, target));
  OV_TRY(mem.put(w, ai_war::kDecision, code));
  return 0u;
}

}  // namespace ov_core::kernels
