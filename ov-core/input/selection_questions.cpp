// The selection and structure questions of the input code.
#include "input/selection_questions.hpp"

#include <algorithm>
#include <array>

#include "services/core_routines.hpp"
#include "services/selection_lists.hpp"
#include "state/codes.hpp"
#include "state/memory_map.hpp"
#include "state/player.hpp"
#include "state/player_records.hpp"
#include "state/selection_list_record.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ov_core::player_input::pages {

namespace {
// This owner value must be tested before any call to ally, which answers false for 200 and so
// would make an unowned structure look like an enemy's.
constexpr u8 kNeutral = 200;
constexpr u8 kMirror = 0x04;  // bit of the unit's effect byte: it carries a mirror
// Numbers 0 to 4 have an alliance mask to look up; a higher number is an ally of itself alone.
constexpr u32 kPlayersWithAlliances = 5;

bool carrier(u8 t) { return t == 5 || t == 6 || t == 7 || t == 13; }
bool attacker(u8 t) { return t <= 3 || t == 8 || t == 11 || t == 12 || t == 15 || t == 16 || (t >= 18 && t <= 25); }

// The record of structure `s`; indices past the 1,000 records would read the
// globals that follow the table.
Result<u32> structure(u32 s) {
  // Callers cut the index to 16 bits, so it can still reach 65,535. From 1,000 on the question
  // fails with an error rather than answering no.
  if (s >= memory_map::kStructureSlots)
    return unported("input selection leaf structure index above 999", kQuestionSite);
  return memory_map::structure_record(s);
}

Result<u8> unit_byte(MemoriaJogo& m, u32 unit, u32 offset) {
  OV_ASSIGN(const u32 record, player::unit(m, unit));
  return m.u8(record + offset);
}

// The living units of the selection, with their types.
struct Member {
  u16 unit;
  u8 type;
};
// Each type is read once here, so the tests can use it without going back to the record. One
// failed read fails the whole question.
Result<std::vector<Member>> members(MemoriaJogo& m, u32 player) {
  OV_ASSIGN(const std::vector<u16> units, selection::living(m, player, kQuestionSite));
  std::vector<Member> out;
  out.reserve(units.size());
  for (u16 u : units) {
    OV_ASSIGN(const u8 type, unit_byte(m, u, unit::kType.offset));
    out.push_back({u, type});
  }
  return out;
}

// Stops at the first hit, so later units are not tested. An empty selection gives false, and an
// error from the test is passed on instead of counting as a miss.
template <class Test>
Result<bool> any_member(MemoriaJogo& m, u32 player, Test test) {
  OV_ASSIGN(const std::vector<Member> all, members(m, player));
  for (const Member& x : all) {
    OV_ASSIGN(const bool hit, test(x));
    if (hit) return true;
  }
  return false;
}

// At least one living unit, and every one of them passes `fits`.
template <class Fits>
Result<bool> all_members(MemoriaJogo& m, u32 player, Fits fits) {
  OV_ASSIGN(const std::vector<Member> all, members(m, player));
  // std::all_of is true for an empty range, so without this line an empty selection would count as
  // all troops and all machines at once.
  if (all.empty()) return false;
  return std::all_of(all.begin(), all.end(), [&](const Member& x) { return fits(x.type); });
}

// Only the low 16 bits of the index count: 0x10003 reads structure 3.
Result<u8> structure_byte(MemoriaJogo& m, u32 s, u32 offset) {
  OV_ASSIGN(const u32 record, structure(s & 0xFFFF));
  return m.u8(record + offset);
}

// A workshop (type 14) admits machines that are wounded or have work left.
Result<bool> workshop(MemoriaJogo& m, u32 player) {
  OV_ASSIGN(const bool machines, all_machines(m, player));
  if (!machines) return false;
  OV_ASSIGN(const bool hurt, any_wounded(m, player));
  if (hurt) return true;
  return any_member(m, player, [&m](const Member& x) -> Result<bool> {
    OV_ASSIGN(const u8 value, unit_byte(m, x.unit, unit::kCharge.offset));
    // One machine whose byte differs from 5 admits the whole group, so 0, 4 and 6 all pass.
    return value != 5;
  });
}

// The test every structure type goes through once owner and colonists allow it.
Result<bool> general_entry(MemoriaJogo& m, u32 player, u8 t) {
  // Type 8 admits any selection, even an empty one or one with non-troops, since both fallback
  // returns then give true.
  const bool fallback = t == 8;
  OV_ASSIGN(const bool troops, all_troops(m, player));
  // Types 14 and 18 have to be settled before the troop test: they want machines or units of type
  // 16, which are non-troops and would be turned away there.
  if (t == 14) return workshop(m, player);
  if (t == 18) return all_type(m, player, 16);
  if (!troops) return fallback;
  if (t == 2) return true;
  // Here the selection is known to be all troops; a single wounded one lets the healthy ones in
  // with it.
  if (t == 19) return any_wounded(m, player);
  return fallback;
}

// An error is passed on as an error, so a question that could not be answered is never mistaken
// for a no.
Result<u32> answer(Result<bool> r) {
  if (!r) return fail(r.error());
  return *r ? 1u : 0u;
}

using Question = Result<u32> (*)(MemoriaJogo&, u32, u32, u32);

struct Entry {
  std::string_view name;
  Question run;
};

// The first argument is a player or a structure depending on the question, and each lambda drops
// the arguments its question lacks. The structure search skips answer() because it returns an
// index, not a yes or no. Keep the array size equal to the number of entries: a larger size would
// leave entries with a null run.
const std::array<Entry, 13> kQuestions = {{
    {"PlayerEstAllie", [](MemoriaJogo& m, u32 a, u32 b, u32) { return answer(ally(m, a, b)); }},
    {"BatimentEstDepot", [](MemoriaJogo& m, u32 a, u32, u32) { return answer(is_depot(m, a)); }},
    {"BatimentEstNeutre", [](MemoriaJogo& m, u32 a, u32, u32) { return answer(is_neutral(m, a)); }},
    {"BatimentEstEnnemi", [](MemoriaJogo& m, u32 a, u32 b, u32) { return answer(is_enemy(m, a, b)); }},
    {"EnginSelectEstEngin", [](MemoriaJogo& m, u32 a, u32, u32) { return answer(all_machines(m, a)); }},
    {"EnginSelectEstTroupe", [](MemoriaJogo& m, u32 a, u32, u32) { return answer(all_troops(m, a)); }},
    {"EnginSelectEstBlesse", [](MemoriaJogo& m, u32 a, u32, u32) { return answer(any_wounded(m, a)); }},
    {"BatimentPeutSeVendre", [](MemoriaJogo& m, u32 a, u32, u32) { return answer(may_sell(m, a)); }},
    {"ChercheIndiceBatiment", [](MemoriaJogo& m, u32 a, u32, u32) { return core_routines::structure_on_cell(m, a); }},
    {"EnginSelectPeutDeposer", [](MemoriaJogo& m, u32 a, u32 b, u32) { return answer(can_deposit(m, a, b)); }},
    {"EnginSelectPeutAttaquer", [](MemoriaJogo& m, u32 a, u32 b, u32 c) { return answer(can_attack(m, a, b, c)); }},
    {"EnginSelectContientMiroir", [](MemoriaJogo& m, u32 a, u32, u32) { return answer(carries_mirror(m, a)); }},
    {"EnginSelectPeuventTransporter", [](MemoriaJogo& m, u32 a, u32, u32) { return answer(can_transport(m, a)); }},
}};

}  // namespace

Result<bool> all_type(MemoriaJogo& m, u32 player, u32 type) {
  // Only the low byte of the wanted type is compared, so 0x110 asks for type 16.
  return all_members(m, player, [type](u8 t) { return t == (type & 0xFF); });
}

Result<bool> all_troops(MemoriaJogo& m, u32 player) {
  return all_members(m, player, [](u8 t) { return !is_non_troop(t); });
}

Result<bool> all_machines(MemoriaJogo& m, u32 player) {
  return all_members(m, player, [](u8 t) { return is_machine(t); });
}

Result<bool> built(MemoriaJogo& m, u32 s) {
  OV_ASSIGN(const u32 record, structure(s & 0xFFFF));
  OV_ASSIGN(const u8 t, m.get(record, structure::kType));
  OV_ASSIGN(const u16 progress, m.get(record, structure::kProgress));
  // The type byte selects the record that holds the full progress: type 3 lies three record sizes
  // past the start of the table.
  OV_ASSIGN(const u16 full,
            m.get(memory_map::kStructureTypes + structure_type::kSize * t, structure_type::kFullProgress));
  return progress == full;
}

Result<bool> ally(MemoriaJogo& m, u32 a, u32 b) {
  const u32 pa = a & 0xFF;
  const u32 pb = b & 0xFF;
  // This comes before the range test so that player 7, who has no mask, is still its own ally.
  if (pa == pb) return true;
  if (pa >= kPlayersWithAlliances || pb >= kPlayersWithAlliances) return false;
  OV_ASSIGN(const u32 records, m.u32(memory_map::kPlayerRecordsCurrent));
  OV_ASSIGN(const u8 mask, m.get(records + alliance::kSize * pa, alliance::kAllies));
  // Bit pb of pa's mask decides: with mask 6 (binary 110), player 2 is an ally and player 3 is
  // not. Only pa's side is read, so swapping the arguments can change the answer.
  return ((mask >> pb) & 1u) != 0;
}

Result<bool> is_depot(MemoriaJogo& m, u32 s) {
  OV_ASSIGN(const u8 t, structure_byte(m, s, structure::kType.offset));
  return t == 3 || t == 4;
}

Result<bool> is_neutral(MemoriaJogo& m, u32 s) {
  OV_ASSIGN(const u8 owner, structure_byte(m, s, structure::kOwner.offset));
  return owner == kNeutral;
}

Result<bool> is_enemy(MemoriaJogo& m, u32 s, u32 player) {
  OV_ASSIGN(const u8 owner, structure_byte(m, s, structure::kOwner.offset));
  if (owner == kNeutral) return false;
  // The owner's mask is the one consulted, not the asking player's, so the order of these
  // arguments matters.
  OV_ASSIGN(const bool friendly, ally(m, owner, player));
  return !friendly;
}

// Neither the owner nor the status is looked at here; sell_building tests both for itself.
Result<bool> may_sell(MemoriaJogo& m, u32 s) {
  OV_ASSIGN(const u8 t, structure_byte(m, s, structure::kType.offset));
  OV_ASSIGN(const u8 kept, structure_byte(m, s, structure::kClaim.offset));
  return t != 17 && kept == 0;
}

Result<bool> any_wounded(MemoriaJogo& m, u32 player) {
  return any_member(m, player, [&m](const Member& x) -> Result<bool> {
    OV_ASSIGN(const u32 record, player::unit(m, x.unit));
    OV_ASSIGN(const u16 hp, m.get(record, unit::kHitPoints));
    OV_ASSIGN(const u16 full, m.get(memory_map::unit_type_record(x.type), unit_type::kFullHitPoints));
    // Any difference from the type's full value counts, not just a lower one.
    return hp != full;
  });
}

Result<bool> carries_mirror(MemoriaJogo& m, u32 player) {
  return any_member(m, player, [&m](const Member& x) -> Result<bool> {
    OV_ASSIGN(const u8 effects, unit_byte(m, x.unit, unit::kEffects.offset));
    // An effect byte of 5 contains the bit and answers yes; 3 does not.
    return (effects & kMirror) != 0;
  });
}

Result<bool> can_deposit(MemoriaJogo& m, u32 player, u32 s) {
  OV_ASSIGN(const u8 t, structure_byte(m, s, structure::kType.offset));
  if (t != 3 && t != 4) return false;
  // Type 3 takes unit types 5, 6, 7 and 13, while type 4 takes only type 5. One unit that does not
  // fit refuses the whole selection, and so does having no living unit.
  return all_members(m, player, [t](u8 type) { return t == 3 ? carrier(type) : type == 5; });
}

Result<bool> can_attack(MemoriaJogo& m, u32 player, u32 kind, u32 target) {
  const u8 k = static_cast<u8>(kind);
  // A cell can be attacked whatever is selected; the selection is not even read.
  if (k == 5) return true;
  u8 target_type = 0;
  // Only for a unit is the target an index into the unit records, so for other kinds target_type
  // stays 0 and is not used.
  if (k == 1) {
    OV_ASSIGN(target_type, unit_byte(m, target, unit::kType.offset));
    if (target_type == 17) return false;
  }
  OV_ASSIGN(const std::vector<Member> all, members(m, player));
  // One unfit unit refuses the order for all. With no living unit the loop refuses nothing and the
  // answer is yes, unlike the questions built on all_members.
  for (const Member& x : all) {
    if (!attacker(x.type)) return false;
    if (k == 1) {
      if (target_type == 10 || target_type == 17) return false;
      // A target of type 16 can be attacked only if every selected unit is of type 2 or 8.
      if (target_type == 16) {
        if (x.type != 2 && x.type != 8) return false;
        continue;
      }
    }
    // A unit of type 16 with no charge left holds back the whole selection.
    if (x.type == 16 || x.type == 14) {
      OV_ASSIGN(const u8 charges, unit_byte(m, x.unit, unit::kCharge.offset));
      if (charges == 0) return false;
    }
  }
  return true;
}

Result<bool> can_transport(MemoriaJogo& m, u32 player) {
  OV_ASSIGN(const std::vector<Member> all, members(m, player));
  // There is no test for an empty selection here, so one without living units answers yes.
  return std::all_of(all.begin(), all.end(), [](const Member& x) { return carrier(x.type); });
}

Result<bool> enter_structure(MemoriaJogo& m, u32 player, u32 s) {
  // The owner is a single byte, so the player is cut to the same width before the two are
  // compared.
  const u8 p = static_cast<u8>(player);
  OV_ASSIGN(const u32 record, structure(s & 0xFFFF));
  OV_ASSIGN(const u8 t, m.get(record, structure::kType));
  OV_ASSIGN(const u8 o, m.get(record, structure::kOwner));
  // A unit carrying a mirror enters nothing.
  OV_ASSIGN(const bool mirrors, carries_mirror(m, p));
  if (mirrors) return false;
  // Colonists (type 9) take over neutral structures and enter their own.
  if (o == kNeutral || o == p) {
    OV_ASSIGN(const bool colonists, all_type(m, p, 9));
    if (colonists) {
      // Type 9 is the exception for colonists: a neutral one is refused here, and their own goes
      // to general_entry, which has no case for it and answers no.
      if (t != 9) return true;
      if (o != p) return false;
      return general_entry(m, p, t);
    }
  }
  if (o == p) {
    if (t != 21) return general_entry(m, p, t);
    // For the player's own type 21, one unit of type 3 or one machine is enough to bar everyone,
    // because general_entry has no case for 21 and answers no. Any other selection may enter.
    OV_ASSIGN(const bool heavy,
              any_member(m, p, [](const Member& x) -> Result<bool> { return x.type == 3 || is_machine(x.type); }));
    if (heavy) return general_entry(m, p, t);
    return true;
  }
  // Reached for other players' structures, allied or not, and for neutral ones unless the
  // selection is all colonists. Only type 16 can be entered then, by units of type 10 alone.
  if (t == 16) return all_type(m, p, 10);
  return false;
}

// The name must match exactly, case included, and an error from the question itself is returned
// unchanged.
Result<u32> leaf(MemoriaJogo& m, std::string_view name, u32 a, u32 b, u32 c) {
  for (const Entry& e : kQuestions) {
    if (e.name.size() == name.size() && e.name == name) return e.run(m, a, b, c);
  }
  return unported("unported input selection leaf", kQuestionSite);
}

}  // namespace ov_core::player_input::pages
