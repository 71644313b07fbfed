/*
 * Answers questions that come up when a computer player builds: how many colonists a type takes,
 * who owns the structure on a cell, and whether a place passes a distance test. It also calls off
 * a structure under construction. That path first lowers the player's count for the type, then
 * walks the waiting tasks chained from the player's build record, waking each match with a failure
 * and unlinking it. Tasks and counts live in game memory, and the register forms at the end wrap
 * the same operations.
 */
#include "ai/planned_sites_building.hpp"

#include <array>
#include <set>

#include "ai/ai_setup.hpp"
#include "ai/argument_block.hpp"
#include "ai/task_solver.hpp"
#include "economy/economy_routines.hpp"
#include "state/ai_player_records.hpp"
#include "state/ai_task_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "units/structure_cells.hpp"

namespace ov_core::planned_sites_building {

namespace {

namespace mm = memory_map;

constexpr u32 kFail = 0xFFFFFFFF;
// Same value as kFail, but it marks the end of the waiting list and "no previous task" rather than
// a negative answer.
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kBuildRecords = 4;
constexpr u32 kCapacity = 18;  // u8 of the structure type record
constexpr u32 kHospital = 19;
constexpr u32 kWorkshop = 14;
constexpr u8 kTypeWait = 1u << 1;  // the task waits for a structure type
constexpr u8 kInNoList = 255;
constexpr u32 kAbortSite = 0x484A9F;

// Yes is 1 and no is 0xFFFFFFFF, not 0, so callers must not test the answer for zero.
u32 truth(bool b) { return b ? 1u : kFail; }

Result<u32> build_record(u32 player, std::string_view text, u32 site) {
  if (player >= kBuildRecords) return unported(text, site);
  return mm::kMissionAiBuild + ai_setup::kBuildSize * player;
}

}  // namespace

Result<i32> capacity(const MemoriaJogo& m, u32 type) {
  if (type >= kStructureTypeCount) {
    return unported("GetTypeBatimentCapacite structure type outside the type table", kNeedsColonist);
  }
  OV_ASSIGN(const u8 k, m.u8(mm::kStructureTypes + 52 * type + kCapacity));
  if (type == kHospital) {
    OV_ASSIGN(const u8 beds, m.u8(mm::kHospitalBeds));
    // Both bytes are widened before subtracting so the result can be negative: 4 less 6 beds gives
    // -2.
    return i32{k} - i32{beds};
  }
  if (type == kWorkshop) return i32{k} - 1;
  return i32{k};
}

Result<u32> needs_colonist(const MemoriaJogo& m, u32 type) {
  OV_ASSIGN(const i32 k, capacity(m, type));
  // Only a capacity of exactly 0 answers no. A workshop whose record says 1 comes out at 0 and so
  // takes no colonist.
  return truth(k != 0);
}

Result<u32> enemy(MemoriaJogo& m, u32 cell) {
  Registers r;
  r.eax = cell & 0xFFFF;
  OV_ASSIGN(const Registers out, structure_cells::covering(m, r));
  const u32 s = out.eax & 0xFFFF;
  // The structure number comes back in the low 16 bits of eax, with 0xFFFF for none. Otherwise the
  // owner is returned whoever it is; no alliance is tested here.
  if (s == 0xFFFF) return kFail;
  OV_ASSIGN(const u32 record, mm::structure_record(s));
  OV_ASSIGN(const u8 owner, m.get(record, structure::kOwner));
  return u32{owner};
}

Result<u32> choose(MemoriaJogo& m, u32 a, u32 b, u32 c, u32 q, u8 player) {
  const auto distance = [](u32 x, u32 y) {
    const i32 d = static_cast<i32>(x - y);
    // Negating as unsigned avoids signed overflow for the lowest i32.
    return d < 0 ? 0u - static_cast<u32>(d) : static_cast<u32>(d);
  };
  const u32 d = distance(a, b);
  u32 result = kFail;
  // The division rounds down, so c must be at least eleven times as far from a as b is. With a 100
  // and b 104, c at 143 gives 43 / 4 = 10 and fails, while 144 gives 11 and passes. Equal a and b
  // skip the division and answer no.
  if (d != 0) result = truth(distance(a, c) / d > 10);
  // Asked as the legacy routine asks it; the answer changes nothing.
  OV_TRY(economy::allied(m, player, q & 0xFF));
  return result;
}

Status decrement(MemoriaJogo& m, u32 player, u32 type) {
  OV_ASSIGN(const u32 record, build_record(player, "iagVilleDecBatEnCours player without a build record", kAbort));
  if (type >= kStructureTypeCount)
    return unported("iagVilleDecBatEnCours structure type outside the build record", kAbort);
  const u32 at = record + ai_build::kUnderConstruction.offset + 2 * type;
  OV_ASSIGN(const u16 n, m.u16(at));
  return m.set_u16(at, static_cast<u16>(n - 1));
}

// Walks the player's singly linked waiting list and removes each task that waits for type v. The
// registers are a copy, updated along the way to the values the legacy routine leaves behind, so a
// failure does not touch the caller's set.
Result<Registers> abort_registers(MemoriaJogo& m, Registers r) {
  const u32 p = r.eax;
  const u32 v = r.edx;
  OV_ASSIGN(const u32 record,
            build_record(p, "iagVilleAbortWaitingProblems player without a build record", kAbortSite));
  const u32 head = record + ai_build::kWaiting.offset;
  r.edx = p;
  r.eax = p * ai_setup::kBuildSize;
  OV_ASSIGN(u32 c, m.u32(head));
  u32 previous = kNone;
  // Guards against a list that loops: a pass that meets the same task, predecessor and fields
  // again can make no progress, so the walk fails instead of running forever.
  std::set<std::array<u32, 5>> seen;
  while (c != kNone) {
    if (c >= task_solver::kTaskCount)
      return unported("iagVilleAbortWaitingProblems task outside the table", kAbortSite);
    const u32 t = task_solver::task_record(c);
    // The link is saved before wake and the unlinking touch the record; both the repair of the
    // list and the next step use this copy.
    OV_ASSIGN(const u32 h, m.get(t, ai_task::kNextWaiter));
    OV_ASSIGN(const u8 k, m.get(t, ai_task::kWaitKind));
    OV_ASSIGN(const u32 awaited, m.get(t, ai_task::kAwaited));
    r.eax = awaited;
    if (!seen.insert({c, previous, h, k, awaited}).second) {
      return unported("iagVilleAbortWaitingProblems nonprogress", kAbortSite);
    }
    r.edx = 0;
    bool unlinked = false;
    if ((k & kTypeWait) != 0 && awaited == v) {
      OV_TRY(task_solver::wake(m, c, kFail));
      r.edx = 1;
      // The head is read again after wake, because it decides whether the list is mended at the
      // head or in the previous task.
      OV_ASSIGN(const u32 first, m.u32(head));
      if (first == c) {
        OV_TRY(m.set_u32(head, h));
      } else {
        if (previous >= task_solver::kTaskCount) {
          return unported("iagVilleAbortWaitingProblems task outside the table", kAbortSite);
        }
        r.edx = previous * ai_task::kSize;
        OV_TRY(m.put(task_solver::task_record(previous), ai_task::kNextWaiter, h));
      }
      r.eax = c * ai_task::kSize;
      // Marks the task as being in no waiting list, now that nothing in this chain links to it.
      OV_TRY(m.put(t, ai_task::kWaitKind, kInNoList));
      unlinked = true;
    }
    // After a removal the predecessor stays the same. In the list 3, 5, 7 with 5 removed, task 3
    // links to 7 and must still be the one mended if 7 goes too.
    if (!unlinked) previous = c;
    c = h;
  }
  r.esp += 4;
  return r;
}

Result<u32> abort(MemoriaJogo& m, u32 player, u32 type) {
  // Runs first because it checks player and type, so a bad pair fails before a task is woken. The
  // answer is 1 even if no task was waiting.
  OV_TRY(decrement(m, player, type));
  Registers r;
  r.eax = player;
  r.edx = type;
  OV_TRY(abort_registers(m, r));
  return 1u;
}

namespace {

// "B_ChoixPlaceLibre" on the argument block at eax.
Result<Registers> choose_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const argument_block::Block b, argument_block::read(m, r.eax));
  OV_ASSIGN(const u32 value, choose(m, b.arguments[0], b.arguments[1], b.arguments[2], b.arguments[3] & 0xFF,
                                    static_cast<u8>(b.player)));
  return argument_block::answer(r, value);
}

// "I_DeterminationEnnemi": the cell is the u16 at eax.
Result<Registers> enemy_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const u16 cell, m.u16(r.eax));
  OV_ASSIGN(const u32 value, enemy(m, cell));
  return argument_block::answer(r, value);
}

// "iagVilleDecBatEnCours": eax the player, edx the type; eax comes back as
// the type, edx as the player's build record offset.
Result<Registers> decrement_registers(MemoriaJogo& m, const Registers& given) {
  Registers r = given;
  const u32 p = r.eax;
  const u32 t = r.edx;
  OV_TRY(decrement(m, p, t));
  r.edx = p * ai_setup::kBuildSize;
  return argument_block::answer(r, t);
}

// "GetTypeBatimentCapacite": the type in eax.
Result<Registers> capacity_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const i32 k, capacity(m, r.eax));
  return argument_block::answer(r, static_cast<u32>(k));
}

// "B_TestBatimentBesoinColon": the type is the u32 at eax.
Result<Registers> needs_colonist_registers(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const u32 type, m.u32(r.eax));
  OV_ASSIGN(const u32 value, needs_colonist(m, type));
  return argument_block::answer(r, value);
}

Result<Registers> abort_waiting_registers(MemoriaJogo& m, const Registers& r) { return abort_registers(m, r); }

// "V_BatimentNestPlusEnConstructionWithAbort" on the argument block at eax.
Result<Registers> abort_registers_on_block(MemoriaJogo& m, const Registers& r) {
  OV_ASSIGN(const argument_block::Block b, argument_block::read(m, r.eax));
  OV_TRY(decrement(m, b.player, b.arguments[0]));
  // The walk gets its own registers because it raises esp itself; answer then raises the caller's
  // esp just once.
  Registers copy = r;
  copy.eax = b.player;
  copy.edx = b.arguments[0];
  OV_TRY(abort_registers(m, copy));
  return argument_block::answer(r, 1u);
}

constexpr frame::RegisterRow kRows[] = {
    {"B_ChoixPlaceLibre", choose_registers},
    {"I_DeterminationEnnemi", enemy_registers},
    {"iagVilleDecBatEnCours", decrement_registers},
    {"GetTypeBatimentCapacite", capacity_registers},
    {"B_TestBatimentBesoinColon", needs_colonist_registers},
    {"iagVilleAbortWaitingProblems", abort_waiting_registers},
    {"V_BatimentNestPlusEnConstructionWithAbort", abort_registers_on_block},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::planned_sites_building
