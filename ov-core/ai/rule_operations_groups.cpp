/*
 * Moves units between the AI's groups and answers the rules' questions about structures, research
 * and the map. Groups hang from one chain per player and kind, and members hang from their group
 * through links in the unit records, so a removal rewrites whichever link names the entry.
 * transfer_unit lets find_member choose a unit and move_between_groups carry it over, while
 * return_to_pool sends surplus members back. The list walks are bounded, so a chain that loops
 * ends in an error.
 */
#include "ai/rule_operations_groups.hpp"

#include <string_view>

#include "ai/raids.hpp"
#include "services/core_routines.hpp"
#include "state/codes.hpp"
#include "state/group_record.hpp"
#include "state/memory_map.hpp"
#include "state/research_records.hpp"
#include "state/structure_record.hpp"
#include "state/transfer_row_record.hpp"
#include "state/unit_record.hpp"
#include "units/spawn.hpp"

namespace ov_core::rule_operations {

namespace {

namespace mm = memory_map;
using core_routines::CellTest;
using raids::group_record;

// Ends a group chain and doubles as the failing answer -1; member links are 16 bits wide and end
// in kNoUnit instead.
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u16 kNoUnit = 0xFFFF;
constexpr u32 kChainBound = 10001;   // members or groups a walk may visit
constexpr u32 kRemoveBound = 10000;  // links the removal walk may follow
constexpr u32 kPriorityBound = 10000;
constexpr u32 kPoolKind = 0;
constexpr u32 kCitySiteFlag = 1u << 2;  // a ghost site not meant for the city
constexpr u8 kDismantled = 3;
constexpr u32 kResearchBranches = 4;
constexpr u32 kResearchItems = 30;
constexpr u32 kResearchBranchSize = kResearchItems * research_item::kSize;

// Legacy sites of the checks.
constexpr u32 kFindSite = 0x483490;
constexpr u32 kDeleteSite = 0x483D45;
constexpr u32 kPrioritySite = 0x483411;
constexpr u32 kSourceListSite = 0x48345C;
constexpr u32 kRemoveSite = 0x4832D4;

// Takes `unit` out of `source` by relinking the word that names it, and puts
// it into `destination`: 1, or -1 when the chain does not hold it.
Result<u32> move_between_groups(MemoriaJogo& m, u32 source, u32 destination, u16 unit) {
  const u32 s = group_record(source);
  // link is the address of the word that names the current unit: first the group's head, then the
  // previous member's next field. With members 5, 8, 9 and unit 8, the field in 5's record is
  // rewritten to 9. The head needs no case of its own.
  u32 link = s + group::kFirstMember.offset;
  for (u32 links = 0;; ++links) {
    if (links >= kRemoveBound) return unported("iagUnitTransfert cyclic remove list", kRemoveSite);
    OV_ASSIGN(const u16 at, m.u16(link));
    if (at == kNoUnit) return kNone;
    OV_ASSIGN(const u32 record, raids::unit_record(m, at));
    if (at == unit) {
      // The successor is read and the source relinked before add_unit runs, because the unit has
      // only one next-member field for both chains.
      OV_ASSIGN(const u16 next, m.get(record, unit::kNextMember));
      OV_TRY(m.set_u16(link, next));
      OV_ASSIGN(const u16 count, m.get(s, group::kMembers));
      // The count has to follow the chain, since transfer_unit and return_to_pool decide by the
      // count without walking the members.
      OV_TRY(m.put(s, group::kMembers, static_cast<u16>(count - 1)));
      OV_TRY(raids::add_unit(m, destination, unit));
      return 1u;
    }
    link = record + unit::kNextMember.offset;
  }
}

}  // namespace

// Answers the first unit of the type in chain order, or kNoUnit for an empty group or no match.
// The type is compared at full width, so a value above 255 matches nothing.
Result<u16> find_member(MemoriaJogo& m, u32 group, u32 unit_type) {
  OV_ASSIGN(const u32 g, raids::group_record_at(group, "iagUnitTransfert group outside the table", kFindSite));
  OV_ASSIGN(u16 unit, m.get(g, group::kFirstMember));
  for (u32 visits = 0;; ++visits) {
    if (visits >= kChainBound) return unported("iagUnitTransfert cyclic unit list", kFindSite);
    if (unit == kNoUnit) return kNoUnit;
    OV_ASSIGN(const u32 record, raids::unit_record(m, unit));
    OV_ASSIGN(const u8 type, m.get(record, unit::kType));
    if (type == unit_type) return unit;
    OV_ASSIGN(unit, m.get(record, unit::kNextMember));
  }
}

// A group number outside the table succeeds without a write. The members are not visited, so their
// records keep their links.
Status delete_group(MemoriaJogo& m, u32 player, u32 group) {
  if (group >= raids::kGroupCount) return {};
  const u32 g = group_record(group);
  OV_TRY(m.put(g, group::kInUse, 0));
  OV_ASSIGN(const u32 cursor, m.u32(mm::kAiGroupCursor));
  // Keeps the cursor at or below the freed slot: with the cursor at 7, freeing group 3 lowers it
  // to 3 and freeing 9 leaves it alone.
  if (group < cursor) OV_TRY(m.set_u32(mm::kAiGroupCursor, group));
  // Unlink it from its list: the link that names it takes its own next.
  OV_ASSIGN(const u8 kind, m.get(g, group::kKind));
  OV_ASSIGN(u32 link, raids::chain_head_at(player, kind, "iaGroupDelete group list outside the records", kDeleteSite));
  for (u32 reads = 0;; ++reads) {
    if (reads >= kChainBound) return unported("iaGroupDelete cyclic group list", kDeleteSite);
    OV_ASSIGN(const u32 at, m.u32(link));
    // The end of the chain is a success too, as no link in this list names the group.
    if (at == kNone) return {};
    if (at == group) {
      OV_ASSIGN(const u32 next, m.get(g, group::kNext));
      return m.set_u32(link, next);
    }
    OV_ASSIGN(link, raids::group_record_at(at, "iaGroupDelete group outside the table", kDeleteSite));
    link += group::kNext.offset;
  }
}

// Puts a check in front of raids::new_group: a cursor beyond kGroupCount answers -1, while one
// equal to it is still passed on.
Result<u32> allocate_group(MemoriaJogo& m, u32 player, u32 kind) {
  OV_ASSIGN(const u32 cursor, m.u32(mm::kAiGroupCursor));
  if (cursor > raids::kGroupCount) return kNone;
  return raids::new_group(m, player, kind);
}

Result<u32> transfer_unit(MemoriaJogo& m, u32 player, u32 group, u32 unit_type) {
  constexpr std::string_view kOutside = "iagUnitTransfert group outside the table";
  OV_ASSIGN(const u32 d, raids::group_record_at(group, kOutside, kFindSite));
  // The pool first.
  OV_ASSIGN(const u32 pool_head,
            raids::chain_head_at(player, kPoolKind, "iagUnitTransfert player outside the records", kFindSite));
  OV_ASSIGN(const u32 pool, m.u32(pool_head));
  if (pool != kNone) {
    OV_ASSIGN(const u16 u, find_member(m, pool, unit_type));
    // The pool gives without any minimum, unlike the source groups below.
    if (u != kNoUnit) return move_between_groups(m, pool, group, u);
  }
  // Then the source kinds of the destination's priorities.
  OV_ASSIGN(const u8 kind, m.get(d, group::kKind));
  // Each kind has a 16-byte entry, so kind 3 lies at offset 48. It starts with the row count,
  // followed by the address of the rows.
  const u32 priorities = mm::kTransferPriorities + 16u * kind;
  OV_ASSIGN(const u32 count, m.u32(priorities));
  OV_ASSIGN(const u32 entries, m.u32(priorities + 4));
  // Tested before the count, so a kind without rows answers -1 whatever its count holds.
  if (entries == 0) return kNone;
  if (count > kPriorityBound) return unported("iagUnitTransfert malformed priority table", kPrioritySite);
  for (u32 e = 0; e < count; ++e) {
    const u32 entry = entries + transfer_row::kSize * e;
    OV_ASSIGN(const u8 type, m.get(entry, transfer_row::kUnitType));
    if (type != unit_type) continue;
    OV_ASSIGN(const u8 source_kind, m.get(entry, transfer_row::kSourceKind));
    OV_ASSIGN(const u8 minimum, m.get(entry, transfer_row::kMinimum));
    OV_ASSIGN(const u32 head, raids::chain_head_at(player, source_kind,
                                                   "iagUnitTransfert group list outside the records", kSourceListSite));
    OV_ASSIGN(u32 source, m.u32(head));
    for (u32 groups = 0; source != kNone; ++groups) {
      if (groups >= kChainBound) return unported("iagUnitTransfert cyclic group list", kSourceListSite);
      OV_ASSIGN(const u32 s, raids::group_record_at(source, kOutside, kSourceListSite));
      OV_ASSIGN(const u16 members, m.get(s, group::kMembers));
      // A source must hold more than its minimum, so giving one unit cannot take it below: with a
      // minimum of 3, a group of 4 may give and a group of 3 may not. The byte is read as signed,
      // so 0xFF means -1 and sets no limit.
      if (i32{members} > i32{static_cast<i8>(minimum)}) {
        OV_ASSIGN(const u16 u, find_member(m, source, unit_type));
        if (u != kNoUnit) return move_between_groups(m, source, group, u);
      }
      OV_ASSIGN(source, m.get(s, group::kNext));
    }
  }
  return kNone;
}

// Takes members from the front until the count fits the capacity and answers how many left: 7
// members with a capacity of 5 give 2. Both numbers are read again on each pass, because the
// removal changes the group.
Result<u32> return_to_pool(MemoriaJogo& m, u32 player, u32 group) {
  OV_ASSIGN(const u32 g,
            raids::group_record_at(group, "B_AjusteNbUnitesGroupe group outside the table", kReturnToPool));
  OV_ASSIGN(
      const u32 pool_head,
      raids::chain_head_at(player, kPoolKind, "B_AjusteNbUnitesGroupe player outside the records", kReturnToPool));
  u32 moved = 0;
  for (;;) {
    OV_ASSIGN(const u16 members, m.get(g, group::kMembers));
    OV_ASSIGN(const u16 capacity, m.get(g, group::kCapacity));
    if (members <= capacity) return moved;
    // A group that is its own pool takes back what it gives: the count never falls.
    if (moved >= kRemoveBound) return unported("B_AjusteNbUnitesGroupe nonprogress transfer", kReturnToPool);
    // The walk's position is also kept in game memory; this word takes the record's address, not
    // the group number.
    OV_TRY(m.set_u32(mm::kGroupWalk, g));
    OV_ASSIGN(const u16 first, m.get(g, group::kFirstMember));
    OV_TRY(m.set_u16(mm::kUnitCursor, first));
    // The chain ran out while the count still exceeds the capacity. The answer is -1, and units
    // moved by earlier passes stay moved.
    if (first == kNoUnit) return kNone;
    OV_TRY(raids::remove_unit(m, group, first));
    OV_ASSIGN(const u32 pool, m.u32(pool_head));
    if (pool != kNone) {
      OV_TRY(raids::group_record_at(pool, "B_AjusteNbUnitesGroupe group outside the table", kReturnToPool));
      OV_TRY(raids::add_unit(m, pool, first));
    }
    ++moved;
  }
}

// A sanctuary of the player decides the position. Without one, the first ghost site that has a
// cell and a clear bit 2 does: masks 0 and 3 qualify, 4 and 7 do not. The sites are not filtered
// by player.
Result<u32> city_position(MemoriaJogo& m, u32 player) {
  OV_ASSIGN(const u32 s, spawn::find_structure(m, 0, to_u8(StructureType::Sanctuary), player));
  if ((s & 0xFFFF) != kNoUnit) {
    OV_ASSIGN(const u32 c, spawn::structure_cell(m, s));
    return c & 0xFFFF;
  }
  OV_ASSIGN(const u16 sites, m.u16(mm::kGhostCount));
  for (u32 i = 0; i < sites; ++i) {
    OV_ASSIGN(const u16 c, m.u16(mm::kGhostCells + 2 * i));
    OV_ASSIGN(const u32 flags, m.u32(mm::kGhostMasks + 4 * i));
    if (c != kNoUnit && (flags & kCitySiteFlag) == 0) return u32{c};
  }
  return kNone;
}

// Steps past dismantled structures: if slots 4 and 9 match and 4 is dismantled, the search resumes
// at 5 and answers 9. Only the low 16 bits of an answer are the slot.
Result<u32> available_building(MemoriaJogo& m, u32 type, u32 owner) {
  u32 from = 0;
  // Each answer lies at or after `from`, so the search ends within the table.
  for (u32 steps = 0; steps <= mm::kStructureSlots; ++steps) {
    OV_ASSIGN(const u32 s, spawn::find_structure(m, from, type, owner));
    if ((s & 0xFFFF) == kNoUnit) return kNone;
    OV_ASSIGN(const u32 record, mm::structure_record(s & 0xFFFF));
    OV_ASSIGN(const u8 status, m.get(record, structure::kStatus));
    if (status != kDismantled) return s;
    from = (s & 0xFFFF) + 1;
  }
  return kNone;
}

Result<u8> invention_future(MemoriaJogo& m, u32 player) {
  if (player >= kResearchBranches)
    return unported("AI rule research look-ahead player outside the table", kResearchLookAhead);
  const u32 research = mm::kResearch + player_research::kSize * player;
  OV_ASSIGN(const u8 branch, m.get(research, player_research::kBranch));
  if (branch >= kResearchBranches) {
    return unported("AI rule research look-ahead branch outside the research table", kResearchLookAhead);
  }
  OV_ASSIGN(const u8 level, m.get(research, player_research::kLevels, branch));
  // The sum wraps within a byte. Level 28 looks at item 29, the last one; level 29 gives 30 and
  // answers 0 below; level 255 wraps to item 0.
  const u32 next = (level + 1u) & 0xFFu;
  if (next >= kResearchItems) return u8{0};  // nothing lies beyond the last item
  // The look-ahead answers the kind of the branch's next item.
  return m.get(mm::kInventions + kResearchBranchSize * branch + research_item::kSize * next, research_item::kKind);
}

Status pick_up(MemoriaJogo& m, u16 unit, u32 target) {
  // The old order is reset before the new fields are written, so the reset cannot undo them.
  OV_TRY(spawn::reset_order(m, unit));
  OV_ASSIGN(const u32 r, mm::unit_record(m, unit));
  OV_TRY(m.put(r, unit::kDestination, static_cast<u16>(target)));
  OV_TRY(spawn::release(m, unit));
  OV_TRY(m.put(r, unit::kPathState, 0));
  OV_TRY(m.put(r, unit::kState, to_u8(UnitState::PickingUp)));
  OV_TRY(m.put(r, unit::kWorkStep, 0));
  return m.put(r, unit::kWorkSite, static_cast<u16>(target));
}

// Scans backwards from the target towards the start, one row at a time, and answers the first cell
// that qualifies. A discovered cell must be unlit and reachable from the start; an undiscovered
// one only needs to be free of structures.
Result<u32> waypoint(MemoriaJogo& m, u32 from, u32 to, u8 player) {
  const i32 a = static_cast<i32>(from);
  const i32 b = static_cast<i32>(to);
  const i32 x1 = a % 256;
  const i32 y1 = a / 256;
  const i32 x2 = b % 256;
  const i32 y2 = b / 256;
  const auto middle = [](i32 p, i32 q) { return p < q ? p + (q - p) / 2 : q < p ? q + (p - q) / 2 : 0; };
  // Answered when no cell qualifies: from column 10, row 20 to column 30, row 60 it is column 20,
  // row 40, which is cell 10260.
  const u32 fallback = static_cast<u32>(middle(x1, x2) + 256 * middle(y1, y2));
  // The column loop stops before x1, so with equal columns it would have nothing to visit.
  if (x1 == x2) return fallback;
  const i32 dy = y1 < y2 ? -1 : 1;
  const i32 dx = x1 < x2 ? -1 : 1;
  for (i32 y = y2;; y += dy) {
    // A target number above 65535 gives a row past 255; such rows are passed over until the scan
    // comes back onto the map.
    if (y >= 0 && y <= 255) {
      for (i32 x = x2; x != x1; x += dx) {
        if (x < 0 || x > 255) continue;
        const u32 cell = static_cast<u32>(x + 256 * y);
        OV_ASSIGN(const u32 discovered, core_routines::cell_test(m, cell, player, CellTest::CaseEstDecouverte));
        if ((discovered & 0xFF) == 1) {
          OV_ASSIGN(const u32 lit, core_routines::cell_test(m, cell, player, CellTest::CaseEstIlluminee));
          if ((lit & 0xFF) != 0) continue;
          OV_ASSIGN(const bool reachable, spawn::accessible(m, from & 0xFFFF, cell));
          if (reachable) return cell;
        } else {
          OV_ASSIGN(const u32 s, core_routines::structure_on_cell(m, cell));
          if ((s & 0xFFFF) == kNoUnit) return cell;
        }
      }
    }
    // The start's row is scanned only when both ends share it, which the first test catches.
    // Otherwise the scan stops one row short: from row 2 to row 5 it visits 5, 4 and 3.
    if (y == y1 || y + dy == y1) break;
  }
  return fallback;
}

}  // namespace ov_core::rule_operations
