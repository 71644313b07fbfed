// The rule operations on players, alliances, resources and structures, and on
// the player's groups, pool and transfers.
#include <array>

#include "ai/ai_setup.hpp"
#include "ai/kernels.hpp"
#include "ai/raids.hpp"
#include "ai/rule_operations.hpp"
#include "ai/rule_operations_groups.hpp"
#include "ai/rule_operations_internal.hpp"
#include "ai/war_positions.hpp"
#include "ai/war_units.hpp"
#include "economy/economy_routines.hpp"
#include "movement/unit_movement.hpp"
#include "research/technology.hpp"
#include "services/message_boxes.hpp"
#include "services/selection_lists.hpp"
#include "state/ai_player_records.hpp"
#include "state/bag_record.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player_records.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"
#include "structures/population.hpp"
#include "units/bags.hpp"
#include "units/recruitment.hpp"
#include "units/spawn.hpp"

namespace ov_core::rule_operations::detail {

namespace {

namespace mm = memory_map;

constexpr u32 kPlayers = 4;         // computer or human players 0 to 3
constexpr u32 kPlayerRecords = 5;   // the player records, the monsters' last
constexpr u32 kComputerStates = 4;  // build records and status records
// Marks "no structure" in 16 bits: nearest_structure compares the low word of a search answer with
// it, and recruit writes it to clear a selection.
constexpr u32 kNoStructure = 0xFFFF;
constexpr u32 kNoDistance = 0xFFFFFFFF;
// Bytes in one state set: a 4-byte count and then 4-byte status values, so six values fill a set
// (4 + 6 * 4 = 28).
constexpr u32 kStateSetSize = 28;
constexpr u32 kStateSetBound = 10000;
constexpr u32 kColonist = 9;  // the unit type that occupies a structure
constexpr u32 kBagUnitCode = 1;
// Used in two ways: declare_war writes it into both sympathies, and best_non_ally takes it as the
// floor a candidate must exceed.
constexpr i16 kWar = -50;
constexpr u32 kAllianceSympathy = 16;  // sympathy event of a new alliance

// Message boxes of alliances: kind and first numbers.
constexpr u8 kAllianceBox = 10;
// The other ally's number is added, so an alliance with player 2 shows number 401; a refusal adds
// the refusing player to its own base.
constexpr u16 kAllianceMade = 399;
constexpr u16 kAllianceRefused = 405;

// Where the structure selection of a recruitment is made.
constexpr u32 kRecruitSelectionSite = 0x48073C;

// Legacy sites of the checks that stop an operation.
constexpr u32 kCostSite = 0x481393;
constexpr u32 kResourceSite = 0x4813DE;
constexpr u32 kStateSetSite = 0x4806B6;
constexpr u32 kStoneDivisionSite = 0x485F82;
constexpr u32 kUnitBuildingSite = 0x41CC11;

u8 low8(u32 v) { return static_cast<u8>(v & 0xFFu); }
// Resource selectors may arrive with the top bit set; clearing it makes 0x80000001 select resource
// 1 before any range check.
u32 without_bit31(u32 v) { return v & 0x7FFFFFFFu; }

// --- Tables indexed by rule data: an index past the table stops the operation ---

// Texts of the stops; the operation's address says which operation stopped.
constexpr std::string_view kStructureOutside = "AI rule structure outside the structure table";
constexpr std::string_view kPlayerOutside = "AI rule player outside the player tables";
constexpr std::string_view kUnitTypeOutside = "AI rule unit type outside the type table";
constexpr std::string_view kStructureTypeOutside = "AI rule structure type outside the type table";

// Answers the record's address, not its index. Callers add field offsets to it, so the index has
// to be checked here first.
Result<u32> structure(const Operation& o, u32 index) {
  if (index >= mm::kStructureSlots) return unported(kStructureOutside, o.address);
  return mm::structure_record(index);
}

// The caller passes the size of the table it is about to index, since the tables differ: the
// player records have five rows, the alliance flags and the computer players' records four.
Status player_within(const Operation& o, u32 player, u32 count) {
  if (player >= count) return unported(kPlayerOutside, o.address);
  return {};
}

// The base of the records is read from memory on each call, so the address follows whichever
// record table is current; do not keep it in a constant.
Result<u32> player_record(const MemoriaJogo& m, const Operation& o, u32 player) {
  OV_TRY(player_within(o, player, kPlayerRecords));
  OV_ASSIGN(const u32 base, m.u32(mm::kPlayerRecordsCurrent));
  return base + alliance::kSize * player;
}

// p's sympathy toward q: a word of p's record for each of the four players.
Result<u32> sympathy_at(const MemoriaJogo& m, const Operation& o, u32 p, u32 q) {
  // The two players have different bounds: q picks one of four sympathy words, while p is checked
  // against five records in player_record. Player 4 therefore has a sympathy toward others, but
  // none is kept toward player 4.
  OV_TRY(player_within(o, q, kPlayers));
  OV_ASSIGN(const u32 record, player_record(m, o, p));
  return record + alliance::kSympathies.offset + 2u * q;
}

// The stored word is signed: 0xFFCE reads as -50. Comparing the raw word would rank hostile
// players above friendly ones.
Result<i16> sympathy(const MemoriaJogo& m, const Operation& o, u32 p, u32 q) {
  OV_ASSIGN(const u32 at, sympathy_at(m, o, p, q));
  OV_ASSIGN(const u16 w, m.u16(at));
  return static_cast<i16>(w);
}

Result<u32> build_record(const Operation& o, u32 player) {
  OV_TRY(player_within(o, player, kComputerStates));
  return mm::kMissionAiBuild + ai_setup::kBuildSize * player;
}

Result<u32> colonist_flag(const Operation& o, u32 player) {
  OV_TRY(player_within(o, player, kComputerStates));
  return mm::kAiStatusRecord + ai_status::kSize * player + ai_status::kColonists.offset;
}

// --- Alliances as the economy answers them ---

Result<bool> allied(MemoriaJogo& m, u32 p, u32 q) {
  // Stricter than allied_at_all: an answer other than 1 counts as no here, even when it is not
  // zero.
  OV_ASSIGN(const u32 answer, economy::allied(m, p, q));
  return answer == 1;
}

// Any nonzero answer counts. best_non_ally and the breaking of an alliance use this wider test,
// while counting allies uses the strict one.
Result<bool> allied_at_all(MemoriaJogo& m, u32 p, u32 q) {
  OV_ASSIGN(const u32 answer, economy::allied(m, p, q));
  return answer != 0;
}

// --- Players ---

Result<u32> mutual_alliance(MemoriaJogo& m, const Operation& o, u32 p, u32 q) {
  // The flags form a 4 by 4 byte matrix, one row per player. For players 1 and 3 the bytes at 7
  // and 13 are read, and one set flag is enough. Both bounds matter, because a column past 3 would
  // land in another player's row.
  OV_TRY(player_within(o, p, kPlayers));
  OV_TRY(player_within(o, q, kPlayers));
  OV_ASSIGN(const u8 one, m.u8(mm::kAllianceFlags + kPlayers * p + q));
  OV_ASSIGN(const u8 other, m.u8(mm::kAllianceFlags + kPlayers * q + p));
  return truth(one != 0 || other != 0);
}

// The loop leaves out `skip`, and the count may be 0, which is a plain number here and not kFail.
Result<u32> count_allies(MemoriaJogo& m, u32 p, u32 skip) {
  u32 n = 0;
  for (u32 j = 0; j < kPlayers; ++j) {
    if (j == skip) continue;
    OV_ASSIGN(const bool yes, allied(m, p, j));
    if (yes) ++n;
  }
  return n;
}

// The other player with the highest sympathy (a tie goes to the later one) or
// with the lowest (a tie goes to the earlier one).
Result<u32> extreme_sympathy(MemoriaJogo& m, const Operation& o, u32 p, bool highest) {
  // The starting values let the first candidate win whatever its sympathy: -32768 is matched by
  // `>=`, and 32768 lies above every i16, which is why `best` is an i32.
  i32 best = highest ? -32768 : 32768;
  u32 kept = 0;
  for (u32 j = 0; j < kPlayers; ++j) {
    if (j == p) continue;
    OV_ASSIGN(const i16 s, sympathy(m, o, p, j));
    // The two comparisons differ on purpose of the tie rule: with sympathies 9, 9 and 4 the
    // highest search keeps the second player and the lowest search the third; with 4, 4 and 9 the
    // lowest search keeps the first.
    if (highest ? s >= best : s < best) {
      best = s;
      kept = j;
    }
  }
  return kept;
}

// A candidate must be unallied and liked strictly more than -50, so a player at the war value is
// passed over. An equal sympathy keeps the earlier player: for player 0 with 10, 10 and -50 toward
// players 1, 2 and 3 and no allies, the answer is 1. With no candidate it is kFail.
Result<u32> best_non_ally(MemoriaJogo& m, const Operation& o, u32 p) {
  i32 best = kWar;
  u32 kept = kFail;
  for (u32 j = 0; j < kPlayers; ++j) {
    if (j == p) continue;
    OV_ASSIGN(const bool ally, allied_at_all(m, p, j));
    if (ally) continue;
    OV_ASSIGN(const i16 s, sympathy(m, o, p, j));
    if (s > best) {
      best = s;
      kept = j;
    }
  }
  return kept;
}

// Makes or breaks an alliance in both directions. Breaking first asks whether p is allied to v and
// does nothing if not; either way the answer is 1, so the rule carries on.
Result<u32> set_alliance(MemoriaJogo& m, const Operation& o, u32 p, u32 v, bool make) {
  if (!make) {
    OV_ASSIGN(const bool ally, allied_at_all(m, p, v));
    if (ally) {
      OV_TRY(message_boxes::reset_allie(m, low8(p), low8(v)));
      OV_TRY(message_boxes::reset_allie(m, low8(v), low8(p)));
    }
    return 1u;
  }
  // A player cannot enter its own ally mask, and both numbers must have a record. The sympathy
  // events below stand outside this test.
  if (p != v && p < kPlayerRecords && v < kPlayerRecords) {
    OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
    // Each pass sets the partner's bit in one record and keeps the bits already there. For p = 1
    // and v = 3, record 1 gains 0x08 and record 3 gains 0x02.
    for (const auto& [a, b] : {std::array<u32, 2>{p, v}, std::array<u32, 2>{v, p}}) {
      OV_ASSIGN(const u32 record, player_record(m, o, a));
      OV_ASSIGN(const u8 mask, m.get(record, alliance::kAllies));
      OV_TRY(m.put(record, alliance::kAllies, static_cast<u8>(mask | (1u << b))));
      // The box appears only if the local player is one of the two, and its number names the
      // partner: local player 1 allied with player 3 gets 402.
      if (local == a) OV_TRY(message_boxes::set(m, kAllianceBox, static_cast<u16>(kAllianceMade + b)));
    }
  }
  // The event is applied once in each direction, because p's sympathy toward v and v's toward p
  // are separate words.
  OV_TRY(economy::sympathy(m, p, v, kAllianceSympathy));
  OV_TRY(economy::sympathy(m, v, p, kAllianceSympathy));
  return 1u;
}

// --- Resources ---

Result<u32> knows_building(MemoriaJogo& m, u32 p, u32 type) {
  // The technology routine takes its input in registers: the player in EAX and the structure type
  // in ECX. Its answer comes back in EAX, and only 1 means known.
  Registers r;
  r.eax = p;
  r.ecx = type;
  OV_ASSIGN(const Registers answer, technology::structure_allowed(m, r));
  return truth(answer.eax == 1);
}

Result<u32> knows_unit(MemoriaJogo& m, const Operation& o, u32 p, u32 type) {
  // The table holds one row of type bytes per player, so both indices are checked before they are
  // combined; a type too large would read the next player's row.
  OV_TRY(player_within(o, p, kPlayers));
  if (type >= unit_type::kTypes) return unported(kUnitTypeOutside, o.address);
  OV_ASSIGN(const u8 known, m.u8(mm::kUnitTechnology + unit_type::kTypes * p + type));
  return truth(known == 1);
}

Result<u32> building_cost(const MemoriaJogo& m, const Operation& o, u32 k, u32 type) {
  if (k > 2) return unported("I_CombienCouteBatiment outside initialized costs", kCostSite);
  if (type >= kStructureTypeCount) return unported(kStructureTypeOutside, o.address);
  // The three costs are consecutive words from byte 12 of the type record: k = 0, 1 and 2 read
  // bytes 12, 14 and 16.
  OV_ASSIGN(const u16 cost, m.u16(mm::kStructureTypes + structure_type::kSize * type + 12 + 2 * k));
  return u32{cost};
}

Result<u32> has_resource(const MemoriaJogo& m, u32 p, u32 k, u32 amount) {
  // Selector 3 is accepted although it has no stock word: its stock counts as 0, so only an amount
  // of zero or below passes.
  if (k >= 4) return unported("B_TestRessource outside initialized resources", kResourceSite);
  // Byte offsets of the stock words within a player's 32-byte row, in selector order; they are not
  // ascending, so the selector cannot be scaled into an offset.
  constexpr std::array<u32, 3> kWords = {10, 18, 2};
  u32 have = 0;
  if (k < kWords.size()) {
    OV_ASSIGN(const u16 w, m.u16(mm::kPlayerStock + 32 * p + kWords[k]));
    have = w;
  }
  // Both sides are compared as signed numbers, so an amount of 0xFFFFFFFF is -1 and is always
  // covered.
  return truth(static_cast<i32>(amount) <= static_cast<i32>(have));
}

// Compares a net stock, r - s, with the share x / (x + y) of the product a * b. With a = 4, b =
// 100, x = 3 and y = 1 the limit is 1200 / 4 = 300: a net stock of 310 answers yes, while exactly
// 300 answers no.
Result<u32> stone_stock(const MemoriaJogo& m, u32 p) {
  OV_ASSIGN(const u16 r, m.u16(mm::kPlayerStock + 32 * p + 18));
  OV_ASSIGN(const u16 s, m.u16(mm::kPlayerStock + 32 * p + 16));
  OV_ASSIGN(const u16 a, m.u16(mm::kPlayerBuildCounters + 6 * p));
  OV_ASSIGN(const u16 b, m.u16(mm::kCaveCapacity + 6 * p));
  OV_ASSIGN(const u32 x, m.u32(mm::kStoneStockShare));
  OV_ASSIGN(const u32 y, m.u32(mm::kStoneStockRest));
  const u32 d = x + y;
  const u32 product = u32{a} * u32{b} * x;
  // Rules out the two signed divisions that have no result: by zero, and the smallest i32 by -1,
  // whose quotient does not fit in an i32.
  if (d == 0 || (d == kFail && product == 0x80000000u)) {
    return unported("B_TestMaxRocheDansStock division", kStoneDivisionSite);
  }
  const i32 q = static_cast<i32>(product) / static_cast<i32>(d);
  // The difference is cut to an unsigned word before the comparison, so 10 - 20 counts as 65526
  // and not as -10.
  return truth(q < static_cast<i32>(static_cast<u16>(r - s)));
}

// --- Structures ---

Result<u32> building_state(const MemoriaJogo& m, const Operation& o, u32 s, u32 set) {
  // Answers whether the structure's status byte is among the values of state set `set`: the count
  // is read first, then each value until one matches. An empty set answers kFail.
  OV_ASSIGN(const u32 record, structure(o, s));
  OV_ASSIGN(const u8 status, m.get(record, structure::kStatus));
  // The set index comes from the rule without a bound, so the address is formed in 64 bits; a huge
  // index then fails as an overflow instead of wrapping to a low address.
  const u64 at = u64{mm::kStructureStateSets} + u64{kStateSetSize} * set;
  if (at > 0xFFFFFFFFu - 4u) return fail(EngineError::address_overflow());
  const u32 table = static_cast<u32>(at);
  OV_ASSIGN(const u32 count, m.u32(table));
  // An implausible count stops the operation before the loop, which would otherwise walk far
  // through unrelated memory.
  if (count > kStateSetBound) return unported("B_EtatBatiment malformed state table", kStateSetSite);
  for (u32 i = 0; i < count; ++i) {
    OV_ASSIGN(const u32 value, m.u32(table + 4 + 4 * i));
    if (value == status) return 1u;
  }
  return kFail;
}

Result<u32> colonists_at_least(MemoriaJogo& m, const Operation& o, u32 s, u32 wanted) {
  OV_ASSIGN(const u32 record, structure(o, s));
  // The bag is part of the structure record, so its address is the record plus a fixed offset; the
  // count is then compared as signed, and a wanted number of zero or less passes with no colonist
  // present.
  OV_ASSIGN(const u32 held, bags::contains(m, record + structure::kBag.offset, kColonist, kBagUnitCode));
  return static_cast<i32>(held) < static_cast<i32>(wanted) ? kFail : 1u;
}

Result<u32> recruit(MemoriaJogo& m, const Operation& o, u32 s, u32 type, u32 p) {
  OV_TRY(player_within(o, p, kPlayers));
  // The structure must be selected first: recruitment::init is given only the unit type and the
  // player, not the structure. The player is checked beforehand because it also indexes the
  // selection slots.
  OV_TRY(selection::select_structure(m, static_cast<u16>(s), kRecruitSelectionSite));
  OV_TRY(recruitment::init(m, low8(type), low8(p)));
  // Clears the player's selection slot afterwards, so the structure chosen for this recruitment
  // does not stay selected.
  OV_TRY(m.set_u16(mm::kSelectedStructures + 2 * p, kNoStructure));
  return 1u;
}

// The structure that holds unit `unit` in its bag. None is a failure: an
// answer the solver would take for success would send the rule on with a
// structure that does not exist.
Result<u32> building_of_unit(const MemoriaJogo& m, u32 unit) {
  for (u32 s = 0; s < mm::kStructureSlots; ++s) {
    OV_ASSIGN(const u32 record, mm::structure_record(s));
    const u32 bag = record + structure::kBag.offset;
    OV_ASSIGN(const u16 count, m.get(bag, bag::kCount));
    // The stored count is capped at the bag's capacity, so a larger value cannot lead the scan
    // past the end of the record.
    const u32 n = count < bag::kEntries ? count : bag::kEntries;
    for (u32 i = 0; i < n; ++i) {
      OV_ASSIGN(const u8 code, m.u8(bag + bag::kCodes.offset + i));
      // Codes and values are parallel arrays, bytes and words. The code is tested first because a
      // value equals a unit number only in an entry with the unit code.
      if (code != kBagUnitCode) continue;
      OV_ASSIGN(const u16 value, m.u16(bag + bag::kValues.offset + 2 * i));
      if (value == unit) return s;
    }
  }
  return kFail;
}

}  // namespace

// Walks the matching structures in index order by restarting the search just after the last hit,
// and keeps the closest. For distances 7, 4 and 4 the third is kept.
Result<u32> nearest_structure(MemoriaJogo& m, u32 owner, u32 type, u32 x, u32 y) {
  u32 kept = kFail;
  u32 best = kNoDistance;
  u32 from = 0;
  // The search answers an index at or after `from`, so it ends within the table.
  for (u32 steps = 0; steps <= mm::kStructureSlots; ++steps) {
    OV_ASSIGN(const u32 s, spawn::find_structure(m, from, type, owner));
    // Only the low word is tested, as the search marks "none" in 16 bits.
    if ((s & 0xFFFF) == kNoStructure) break;
    OV_ASSIGN(const u32 c, spawn::structure_cell(m, s));
    // The cell is packed with x in the low byte and y in the next one.
    const u32 d = unit_movement::distance2d(x, y, c & 0xFF, (c >> 8) & 0xFF);
    if (d <= best) {
      best = d;
      kept = s;
    }
    from = s + 1;
  }
  return best == kNoDistance ? kFail : kept;
}

namespace {

// The counters are words, one per structure type, inside the player's build record. The type is
// checked because a larger one would address other fields or the next record.
Result<u32> under_construction_at(const Operation& o, u32 p, u32 type) {
  OV_ASSIGN(const u32 record, build_record(o, p));
  if (type >= kStructureTypeCount) return unported(kStructureTypeOutside, o.address);
  return record + ai_build::kUnderConstruction.offset + 2 * type;
}

Result<u32> set_colonist_flag(MemoriaJogo& m, const Operation& o, u32 p, u8 on) {
  OV_ASSIGN(const u32 flag, colonist_flag(o, p));
  OV_TRY(m.set_u8(flag, on));
  return 1u;
}

}  // namespace

// --- Players ---

Result<u32> either_allied(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  // A flag in one direction is enough here, unlike `ally`, which asks the economy for the player's
  // own side.
  return mutual_alliance(m, o, player, arg(a, 0));
}

Result<u32> ally(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  OV_ASSIGN(const bool yes, allied(m, player, low8(arg(a, 0))));
  return truth(yes);
}

Result<u32> own_alliances(MemoriaJogo& m, const Operation&, Args, u8 player) { return count_allies(m, player, player); }

Result<u32> alliances_of(MemoriaJogo& m, const Operation&, Args a, u8) {
  return count_allies(m, low8(arg(a, 0)), arg(a, 0));
}

Result<u32> sympathy_toward(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  OV_ASSIGN(const i16 s, sympathy(m, o, player, low8(arg(a, 0))));
  // Widened with its sign, so -50 is answered as 0xFFFFFFCE and stays negative for a caller that
  // reads it as signed.
  return static_cast<u32>(static_cast<i32>(s));
}

Result<u32> change_sympathy(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  OV_ASSIGN(const u32 at, sympathy_at(m, o, player, low8(arg(a, 0))));
  OV_ASSIGN(const u16 s, m.u16(at));
  // The change is added modulo 65536 and is not clamped. A negative change works through the wrap:
  // 3 plus 0xFFFFFFFB stores 0xFFFE, which reads as -2.
  OV_TRY(m.set_u16(at, static_cast<u16>(s + arg(a, 1))));
  return 1u;
}

Result<u32> declare_war(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  const u32 v = low8(arg(a, 0));
  // Both addresses are found before either word is written, so a player out of range stops the
  // operation with no sympathy changed. The ally masks are not touched here.
  OV_ASSIGN(const u32 mine, sympathy_at(m, o, player, v));
  OV_ASSIGN(const u32 theirs, sympathy_at(m, o, v, player));
  OV_TRY(m.set_u16(mine, static_cast<u16>(kWar)));
  OV_TRY(m.set_u16(theirs, static_cast<u16>(kWar)));
  return 1u;
}

Result<u32> most_liked(MemoriaJogo& m, const Operation& o, Args, u8 player) {
  return extreme_sympathy(m, o, player, true);
}

Result<u32> least_liked(MemoriaJogo& m, const Operation& o, Args, u8 player) {
  return extreme_sympathy(m, o, player, false);
}

Result<u32> liked_non_ally(MemoriaJogo& m, const Operation& o, Args, u8 player) { return best_non_ally(m, o, player); }

Result<u32> make_alliance(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  // Argument 1 chooses the direction: zero breaks the alliance, any other value makes it.
  return set_alliance(m, o, player, low8(arg(a, 0)), arg(a, 1) != 0);
}

Result<u32> refuse_alliance(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  OV_ASSIGN(const u8 local, m.u8(mm::kLocalPlayer));
  // A refusal changes no alliance or sympathy; it only informs the local player when that is the
  // one refused, with a number naming the refusing player.
  if (arg(a, 0) == local) OV_TRY(message_boxes::set(m, kAllianceBox, static_cast<u16>(kAllianceRefused + player)));
  return 1u;
}

// --- Resources ---

Result<u32> knows_structure_type(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  return knows_building(m, player, low8(arg(a, 0)));
}

Result<u32> knows_unit_type(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  return knows_unit(m, o, player, low8(arg(a, 0)));
}

Result<u32> unit_cost(MemoriaJogo& m, const Operation&, Args a, u8) {
  // The resource selector comes first and the unit type second; the selector is checked because it
  // indexes the three costs directly.
  const u32 k = without_bit31(arg(a, 0));
  if (k > 2) return unported("I_CombienCouteUnite outside initialized costs", kCostSite);
  OV_ASSIGN(const kernels::Stocks costs, kernels::unit_costs(m, low8(arg(a, 1))));
  return costs[k];
}

Result<u32> structure_cost(MemoriaJogo& m, const Operation& o, Args a, u8) {
  return building_cost(m, o, without_bit31(arg(a, 0)), low8(arg(a, 1)));
}

Result<u32> enough_resource(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  return has_resource(m, player, without_bit31(arg(a, 0)), arg(a, 1));
}

Result<u32> stone_stock_full(MemoriaJogo& m, const Operation&, Args, u8 player) { return stone_stock(m, player); }

Result<u32> colonists_on(MemoriaJogo& m, const Operation& o, Args, u8 player) {
  return set_colonist_flag(m, o, player, 1);
}

Result<u32> colonists_off(MemoriaJogo& m, const Operation& o, Args, u8 player) {
  return set_colonist_flag(m, o, player, 0);
}

Result<u32> colonists_produced(MemoriaJogo& m, const Operation& o, Args, u8 player) {
  OV_ASSIGN(const u32 flag, colonist_flag(o, player));
  OV_ASSIGN(const u8 on, m.u8(flag));
  // Exactly 1 means on, the value colonists_on writes; any other byte answers kFail.
  return truth(on == 1);
}

// --- Structures ---

Result<u32> structure_state(MemoriaJogo& m, const Operation& o, Args a, u8) {
  return building_state(m, o, low16(arg(a, 0)), arg(a, 1));
}

Result<u32> serving_structure_type(MemoriaJogo&, const Operation&, Args a, u8) {
  const std::optional<u8> t = unit_building_type(low8(arg(a, 0)));
  // A type that no structure serves stops the operation here, because this form has no register
  // value to fall back on.
  if (!t) return unported("I_DonneTypeBatiment requires incoming DL for unassociated type", kUnitBuildingSite);
  return u32{*t};
}

Result<u32> colonists_in_structure(MemoriaJogo& m, const Operation& o, Args a, u8) {
  return colonists_at_least(m, o, low16(arg(a, 0)), arg(a, 1));
}

Result<u32> recruit_unit(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  return recruit(m, o, low16(arg(a, 0)), arg(a, 1), player);
}

Result<u32> structure_position(MemoriaJogo& m, const Operation&, Args a, u8) {
  OV_ASSIGN(const u32 c, spawn::structure_cell(m, low16(arg(a, 0))));
  return c & 0xFFFFu;
}

Result<u32> structure_of_unit(MemoriaJogo& m, const Operation&, Args a, u8) {
  return building_of_unit(m, low16(arg(a, 0)));
}

Result<u32> trade_structure(MemoriaJogo& m, const Operation&, Args a, u8) {
  const u32 a2 = arg(a, 2);
  // Argument 2 is a packed cell: 0x0A05 means x = 5 and y = 10.
  return nearest_structure(m, low8(arg(a, 0)), low8(arg(a, 1)), a2 & 0xFF, (a2 >> 8) & 0xFFFF);
}

Result<u32> structure_owner(MemoriaJogo& m, const Operation& o, Args a, u8) {
  OV_ASSIGN(const u32 record, structure(o, low16(arg(a, 0))));
  OV_ASSIGN(const u8 owner, m.get(record, structure::kOwner));
  return u32{owner};
}

Result<u32> under_construction(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  OV_ASSIGN(const u32 at, under_construction_at(o, player, arg(a, 0)));
  OV_ASSIGN(const u16 n, m.u16(at));
  return truth(n != 0);
}

Result<u32> one_more_under_construction(MemoriaJogo& m, const Operation& o, Args a, u8 player) {
  OV_ASSIGN(const u32 at, under_construction_at(o, player, arg(a, 0)));
  OV_ASSIGN(const u16 n, m.u16(at));
  // Counts one more site of this type; the word wraps from 65535 to 0.
  OV_TRY(m.set_u16(at, static_cast<u16>(n + 1)));
  return 1u;
}

// --- Groups, pool and transfers ---

Result<u32> research_ahead(MemoriaJogo& m, const Operation&, Args, u8 player) {
  OV_ASSIGN(const u8 next, invention_future(m, player));
  // Only bit 0 is the answer; the other bits belong to the item byte and are ignored.
  return truth((next & 1u) != 0);
}

Result<u32> find_waypoint(MemoriaJogo& m, const Operation&, Args a, u8) {
  return waypoint(m, arg(a, 0), arg(a, 1), low8(arg(a, 2)));
}

Result<u32> usable_structure(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  return available_building(m, arg(a, 0), player);
}

Result<u32> own_city_cell(MemoriaJogo& m, const Operation&, Args, u8 player) { return city_position(m, player); }

Result<u32> new_group_of_kind(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  return allocate_group(m, player, arg(a, 0));
}

Result<u32> free_group(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  // Deleting gives a status and no value, so success is turned into the 1 the rules expect, also
  // for an index that delete_group ignores.
  OV_TRY(delete_group(m, player, arg(a, 0)));
  return 1u;
}

Result<u32> transfer_one(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  return transfer_unit(m, player, arg(a, 0), arg(a, 1));
}

Result<u32> trim_group(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  OV_ASSIGN(const u32 moved, return_to_pool(m, player, arg(a, 0)));
  // The count is read as signed so that -1, a chain that ran out, fails. Moving 0 units fails too:
  // the answer is yes only if at least one unit went back to the pool.
  return truth(static_cast<i32>(moved) >= 1);
}

Result<u32> colonist_cheat(MemoriaJogo& m, const Operation&, Args a, u8 player) {
  return population::cheat(m, low16(arg(a, 0)), player);
}

}  // namespace ov_core::rule_operations::detail
